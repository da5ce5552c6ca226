#pragma once

#include "ZemvoMessageEnvironment.h"

namespace ZemvoCore {

// The rows' view of the active session: its account, its running
// application clock, its default time-to-live, and the decoder's contexts.
// The runtime adds the removal of attachments' local copies.
class ZemvoSessionMessageEnvironment : public ZemvoMessageEnvironment
{
public:
    ZemvoAccount *account() const override;
    qint64 clockTime() const override;
    qint64 defaultTTL() const override;
    void closeDecodeContext(const QString &msgID) override;
};

} // namespace ZemvoCore
