#include "ZemvoRuntimeCallLinks.h"

#include "ZemvoRuntime.h"

namespace ZemvoCore {

QPointer<ZemvoSendContext> ZemvoRuntimeCallLinks::sendMessageWithCallbacks(ZemvoSendContext *context,
                                                                           QObject *receiver,
                                                                           std::function<void()> onSuccess,
                                                                           std::function<void()> onFailure)
{
    return ZemvoRuntime::sendMessageWithCallbacks(context, receiver, std::move(onSuccess), std::move(onFailure));
}

bool ZemvoRuntimeCallLinks::makeRequest(ZemvoRequestContext *context, bool autoDelete)
{
    return ZemvoRuntime::makeRequest(context, autoDelete, 0);
}

EnvironmentMgr *ZemvoRuntimeCallLinks::environmentMgr()
{
    return ZemvoRuntime::getEnvironmentMgr();
}

} // namespace ZemvoCore
