#pragma once

#include "ZemvoMessageEnvironment.h"

namespace ZemvoCore {

// The rows' view of the active session: its account, its running
// application clock, its default time-to-live, and the decoder's contexts.
// No file-transfer service exists, so attachments' local copies stay.
class ZemvoSessionMessageEnvironment : public ZemvoMessageEnvironment
{
public:
    ZemvoAccount *account() const override;
    qint64 clockTime() const override;
    qint64 defaultTTL() const override;
    void closeDecodeContext(const QString &msgID) override;
};

} // namespace ZemvoCore
