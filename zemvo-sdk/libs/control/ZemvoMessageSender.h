#pragma once

#include <QList>

class ZemvoSendContext;
namespace ZemvoCore {
class ZemvoMessage;
}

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
    // Downloads messages known only by their references (stubs the caller
    // made, handed over when accepted) in a download mode; their commit
    // keeps the mode. False when not accepted (the stubs stay the caller's).
    virtual bool downloadMessages(const QList<ZemvoCore::ZemvoMessage *> &stubs, int mode)
    {
        Q_UNUSED(stubs)
        Q_UNUSED(mode)
        return false;
    }
    // Queues an upload of the conversation backup; false when nobody takes it.
    virtual bool queueConvoBackup() { return false; }
};
