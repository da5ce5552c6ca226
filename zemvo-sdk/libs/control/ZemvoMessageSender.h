#pragma once

class ZemvoSendContext;

// Where conversation control hands the control messages it sends: the
// message service implements it. The context stays the caller's: it is
// told of the completion by the context's signalRequestCompleted and
// releases it then.
class ZemvoMessageSender
{
public:
    virtual ~ZemvoMessageSender() = default;
    // False when the send was not accepted (nothing is then sent).
    virtual bool sendControlMessage(ZemvoSendContext *context) = 0;
};
