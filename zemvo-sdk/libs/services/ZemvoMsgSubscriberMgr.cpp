#include "ZemvoMsgSubscriberMgr.h"

#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoServicesLog.h"

ZemvoMsgSubscriberMgr::ZemvoMsgSubscriberMgr(QObject *parent) : QObject(parent) {}

// The managers belong to the runtime: only the list goes.
ZemvoMsgSubscriberMgr::~ZemvoMsgSubscriberMgr() = default;

void ZemvoMsgSubscriberMgr::registerSubscriber(ZemvoMsgSubscriber *subscriber)
{
    if (subscriber && !m_subscribers.contains(subscriber))
        m_subscribers.append(subscriber);
}

int ZemvoMsgSubscriberMgr::publish(ZemvoCore::ZemvoMessage *message, bool isReference)
{
    if (!message)
        return 0;
    int cls = message->msgClass;
    if (cls == ZemvoCore::MsgClass_Unsupported)
        cls = ZemvoCore::getMsgClass(message->type);
    if (cls == ZemvoCore::MsgClass_Text || cls == ZemvoCore::MsgClass_DecryptError)
        return 0;
    const int kind = ZemvoMsgSubscriber::convoKindOf(message->vGroupID);
    int offered = 0;
    for (ZemvoMsgSubscriber *subscriber : m_subscribers) {
        if (!subscriber->handlesMessageType(kind, message->type, isReference))
            continue;
        ++offered;
        if (!subscriber->processControlMessage(message))
            qCWarning(lcServices) << "MESSAGE COMMIT: Failure dispatching inbox to subscriber.";
    }
    return offered;
}
