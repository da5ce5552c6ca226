#pragma once

#include "ZemvoSessionMessageEnvironment.h"

namespace ZemvoCore {

// The session's view for the rows, with the runtime's file transfers: a
// deleted file message takes its attachment's local copies with it.
class ZemvoRuntimeMessageEnvironment : public ZemvoSessionMessageEnvironment
{
public:
    void removeAttachmentCopies(const QString &guid) override;
};

} // namespace ZemvoCore
