#pragma once

#include <QPointer>

#include <functional>

class EnvironmentMgr;
class QObject;
class ZemvoRequestContext;
class ZemvoSendContext;

namespace ZemvoCore {

// What the call signalling manager needs of the runtime that owns it: the
// message service for its call signals, the request service for the call
// start and status requests, and the network's configuration. The runtime
// implements it; tests give their own over real services.
class ZemvoCallRuntime
{
public:
    virtual ~ZemvoCallRuntime() = default;

    // Hands the send over; when it completes, on the receiver's thread,
    // runs onSuccess or onFailure and then releases the context. Null when
    // the send was not accepted (neither callback then runs).
    virtual QPointer<ZemvoSendContext> sendMessageWithCallbacks(ZemvoSendContext *context, QObject *receiver,
                                                                std::function<void()> onSuccess,
                                                                std::function<void()> onFailure) = 0;
    // Queues a request; false when it was not accepted.
    virtual bool makeRequest(ZemvoRequestContext *context, bool autoDelete) = 0;
    // Null when there is none.
    virtual EnvironmentMgr *environmentMgr() = 0;
};

} // namespace ZemvoCore
