#include "ZemvoMsgSubscriberMgr.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoDBObject.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoServicesLog.h"
#include "ZemvoUser.h"

namespace {

// Types that leave the conversation's times and counts alone: room state
// sync events and recovery, and edits and reactions.
bool leavesConversationAlone(int type)
{
    using B = ZemvoBodyContent;
    return type == B::MsgType_Ctrl_RecoveryRequest || type == B::MsgType_Ctrl_RecoveryResponse
        || (type >= B::MsgType_Ctrl_DeleteMessage && type <= B::MsgType_Ctrl_ModifyPrivateProperty)
        || type == B::MsgType_Edit || type == B::MsgType_ReactionEdit;
}

int convoTypeOf(const QString &vGroupID)
{
    switch (ZemvoMsgSubscriber::convoKindOf(vGroupID)) {
    case 1:
        return ZemvoCore::ZemvoConvo::Room;
    case 2:
        return ZemvoCore::ZemvoConvo::Group;
    default:
        return ZemvoCore::ZemvoConvo::OneToOne;
    }
}

// Who a new conversation starts with: the users the message names, else
// its sender; never the signed-in user.
QList<ZemvoCore::ZemvoUser *> participantsOf(ZemvoCore::ZemvoInbox *message)
{
    QList<ZemvoCore::ZemvoUser *> users = message->targetUsers;
    if (users.isEmpty() && message->getSenderUser())
        users.append(message->getSenderUser());
    users.removeAll(ZemvoCore::getSelfUser());
    users.removeAll(nullptr);
    return users;
}

} // namespace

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

ZemvoCore::ZemvoConvo *ZemvoMsgSubscriberMgr::joinConversation(ZemvoCore::ZemvoMessage *message, QString *failure)
{
    auto fail = [failure](const char *reason) -> ZemvoCore::ZemvoConvo * {
        if (failure)
            *failure = QLatin1String(reason);
        return nullptr;
    };
    if (failure)
        failure->clear();
    if (!message || message->isDeleted())
        return nullptr;
    if (message->convo)
        return message->getConvo();
    auto *inbox = message->isInbox() ? static_cast<ZemvoCore::ZemvoInbox *>(message) : nullptr;
    if (!inbox || inbox->sentBySelf || message->vGroupID.isEmpty() || leavesConversationAlone(message->type))
        return nullptr;
    if (ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(message->vGroupID)) {
        convo->updateFromMessage(message);
        return message->getConvo();
    }
    const QList<ZemvoCore::ZemvoUser *> users = participantsOf(inbox);
    const int type = convoTypeOf(message->vGroupID);
    if (users.isEmpty() || (type == ZemvoCore::ZemvoConvo::OneToOne && users.size() != 1))
        return fail("No participants for a new conversation.");
    // Stores its row once and takes the message in.
    auto *convo = new ZemvoCore::ZemvoConvo(message->vGroupID, message, users, type, true);
    if (convo->id() == -1) {
        message->setConvo(nullptr);
        ZemvoDBObject::deferredDelete(convo);
        return fail("The new conversation could not be stored.");
    }
    return convo;
}
