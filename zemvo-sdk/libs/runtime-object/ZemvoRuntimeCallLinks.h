#pragma once

#include "ZemvoCallRuntime.h"

namespace ZemvoCore {

// The runtime as the call signalling manager sees it: sends and requests
// through the runtime's facade, the network's configuration from it.
class ZemvoRuntimeCallLinks : public ZemvoCallRuntime
{
public:
    QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *context, QObject *receiver,
                                                        std::function<void()> onSuccess,
                                                        std::function<void()> onFailure) override;
    bool makeRequest(ZemvoRequestContext *context, bool autoDelete) override;
    EnvironmentMgr *environmentMgr() override;
};

} // namespace ZemvoCore
