#include "ZemvoMsgSubscriberMgr.h"

#include "ZemvoBodyContent.h"
#include "ZemvoCommitAcceptance.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoDBObject.h"
#include "ZemvoInbox.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoSecureRoomMgr.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDateTime>

namespace {

using B = ZemvoBodyContent;
using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoMessage;

// Recovery traffic, recalls and attributes, private properties, edits and
// reactions leave the conversation's times alone.
bool takesConversationTimes(int type)
{
    return !(type == B::MsgType_Ctrl_RecoveryRequest || type == B::MsgType_Ctrl_RecoveryResponse
             || (type >= B::MsgType_Ctrl_DeleteMessage && type <= B::MsgType_Ctrl_ModifyPrivateProperty)
             || type == B::MsgType_Edit || type == B::MsgType_ReactionEdit);
}

// Recovery traffic, edits and reactions change other messages and rooms:
// they are not stored as messages themselves.
bool isStoredAsMessage(int type)
{
    return type != B::MsgType_Ctrl_RecoveryRequest && type != B::MsgType_Ctrl_RecoveryResponse
           && type != B::MsgType_Edit && type != B::MsgType_ReactionEdit;
}

int convoTypeOf(const QString &vGroupID)
{
    switch (ZemvoMsgSubscriber::convoKindOf(vGroupID)) {
    case ZemvoMsgSubscriber::Room:
        return ZemvoConvo::Room;
    case ZemvoMsgSubscriber::Group:
        return ZemvoConvo::Group;
    default:
        return ZemvoConvo::OneToOne;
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

// A stored message belongs to its conversation's list, also one that takes
// none of its times (recalls, attributes, private properties): the list
// owns it, so it goes with the conversation. A message already listed under
// the same id (one's own copy) stays.
void keepInList(ZemvoConvo *convo, ZemvoMessage *row)
{
    const QString id = row->getMsgID();
    if (!id.isEmpty() && !convo->messages.getItem(id))
        convo->messages.insertItem(id, row);
}

ZemvoCore::ZemvoInbox *inboxOf(ZemvoMessage *message)
{
    return message && message->isInbox() ? static_cast<ZemvoCore::ZemvoInbox *>(message) : nullptr;
}

} // namespace

ZemvoMsgSubscriberMgr::ZemvoMsgSubscriberMgr(QObject *parent) : QObject(parent) {}

// The managers belong to the runtime: only the list goes.
ZemvoMsgSubscriberMgr::~ZemvoMsgSubscriberMgr() = default;

void ZemvoMsgSubscriberMgr::setMessageSender(ZemvoMessageSender *sender)
{
    m_sender = sender;
    for (ZemvoMsgSubscriber *subscriber : qAsConst(m_subscribers))
        subscriber->setMessageSender(sender);
}

void ZemvoMsgSubscriberMgr::setSecureRoomMgr(ZemvoCore::ZemvoSecureRoomMgr *manager)
{
    if (m_secureRoomMgr)
        m_subscribers.removeAll(m_secureRoomMgr);
    m_secureRoomMgr = manager;
    m_tombstones = manager ? &manager->tombstones() : nullptr;
    registerSubscriber(manager);
}

void ZemvoMsgSubscriberMgr::registerSubscriber(ZemvoMsgSubscriber *subscriber)
{
    if (!subscriber || m_subscribers.contains(subscriber))
        return;
    m_subscribers.append(subscriber);
    subscriber->setMessageSender(m_sender);
}

int ZemvoMsgSubscriberMgr::publish(ZemvoMessage *message, bool selfSentCopy)
{
    if (!message)
        return 0;
    const int cls = ZemvoCommitAcceptance::classOf(message);
    if (cls == ZemvoCore::MsgClass_Text || cls == ZemvoCore::MsgClass_DecryptError)
        return 0;
    const int kind = ZemvoMsgSubscriber::convoKindOf(message->vGroupID);
    int offered = 0;
    for (ZemvoMsgSubscriber *subscriber : qAsConst(m_subscribers)) {
        if (!subscriber->handlesMessageType(kind, message->type, selfSentCopy))
            continue;
        ++offered;
        if (!subscriber->processControlMessage(message))
            qCWarning(lcControl) << "MESSAGE COMMIT: Failure dispatching inbox to subscriber.";
    }
    return offered;
}

bool ZemvoMsgSubscriberMgr::commitMessage(ZemvoMessage *message, QString *failure)
{
    if (failure)
        failure->clear();
    if (!message)
        return true;
    if (!message->isDeleted()) {
        if (!ZemvoCommitAcceptance::accept(message, m_tombstones))
            dropRefused(message);
        else if (!applyCommittedMessage(message, failure))
            return false;
    }
    finishCommittedMessage(message);
    return true;
}

// A refused copy of one's own message takes its outbox copy along.
void ZemvoMsgSubscriberMgr::dropRefused(ZemvoMessage *message)
{
    ZemvoMessage *copy = outboxCopyOf(message);
    if (copy && !copy->isDeleted())
        copy->deleteMessage(false);
    message->deleteMessage(false);
}

ZemvoMessage *ZemvoMsgSubscriberMgr::outboxCopyOf(ZemvoMessage *message)
{
    ZemvoCore::ZemvoInbox *inbox = inboxOf(message);
    return inbox && inbox->sentBySelf ? inbox->companion : nullptr;
}

// One's own message sent from another device is stored as it was received,
// like any other: the conversation models and the call manager read that
// row. Its outbox copy only stands in while it is committed.
ZemvoMessage *ZemvoMsgSubscriberMgr::storedRowOf(ZemvoMessage *message)
{
    return message && !message->isDeleted() ? message : nullptr;
}

ZemvoConvo *ZemvoMsgSubscriberMgr::createConversation(ZemvoMessage *message, ZemvoMessage *row, QString *failure)
{
    auto fail = [failure](const char *reason) -> ZemvoConvo * {
        if (failure)
            *failure = QLatin1String(reason);
        return nullptr;
    };
    ZemvoCore::ZemvoInbox *inbox = inboxOf(message);
    if (!inbox || message->vGroupID.isEmpty())
        return fail("No conversation for the message.");
    const QList<ZemvoCore::ZemvoUser *> users = participantsOf(inbox);
    const int type = convoTypeOf(message->vGroupID);
    if (users.isEmpty() || (type == ZemvoConvo::OneToOne && users.size() != 1))
        return fail("No participants for a new conversation.");
    // Stores its row once and takes the message in.
    auto *convo = new ZemvoConvo(message->vGroupID, takesConversationTimes(message->type) ? row : nullptr, users, type,
                                 true);
    if (convo->id() == -1) {
        row->setConvo(nullptr);
        ZemvoDBObject::deferredDelete(convo);
        return fail("The new conversation could not be stored.");
    }
    // The sender made the conversation known here: it is its creator.
    convo->createdBy = message->getSenderUser();
    convo->saveAndNotifyChanged();
    convo->createdDate = QDateTime::fromSecsSinceEpoch(message->timestamp).toString(QStringLiteral("ddd, MMM d, yyyy"));
    convo->saveAndNotifyChanged();
    return convo;
}

// The conversation's times follow the stored row; one's own message from
// another device also brings its expiry forward and marks the user active.
void ZemvoMsgSubscriberMgr::updateConversation(ZemvoConvo *convo, ZemvoMessage *message, ZemvoMessage *row)
{
    convo->updateFromMessage(row);
    ZemvoCore::ZemvoInbox *inbox = inboxOf(message);
    if (!inbox || !inbox->sentBySelf)
        return;
    if (row->ttl > 0 && row->secondsToExpiry() > 0)
        convo->lowerEarliestCleanupTime(row->getCleanupTime());
    if (convo->convoType == ZemvoConvo::OneToOne) {
        if (ZemvoCore::ZemvoUser *self = row->getSenderUser()) {
            self->updateTimeLastActive();
            self->Save();
        }
    }
}

bool ZemvoMsgSubscriberMgr::applyCommittedMessage(ZemvoMessage *message, QString *failure)
{
    ZemvoMessage *row = storedRowOf(message);
    if (!row)
        return true;
    // What the user sent is never unread for the user: the received row of
    // a message from another of the user's devices is read from the start,
    // as its outbox would be, before the conversation counts it.
    if (ZemvoCore::ZemvoInbox *inbox = inboxOf(message); inbox && inbox->sentBySelf)
        row->markRead(row->timestamp);
    // A row already placed in a conversation keeps it.
    const bool placed = row->convoLink() != nullptr;
    ZemvoConvo *convo = placed ? row->getConvo() : ZemvoCore::getConvoWithVGroupID(message->vGroupID);
    const bool created = !convo && !placed;
    if (created) {
        convo = createConversation(message, row, failure);
        if (!convo)
            return false;
    } else if (convo && takesConversationTimes(message->type)) {
        updateConversation(convo, message, row);
    }
    if (convo && !row->convoLink())
        row->setConvo(convo); // stored with its conversation, without its times
    if (convo && !convo->isReleased())
        keepInList(convo, row);
    if (message->needsRecovery && convo) {
        if (m_secureRoomMgr) {
            qCInfo(lcControl) << "MESSAGE COMMIT: Sending Recovery Request to sync latest room info.";
            m_secureRoomMgr->requestRecoveryOnce(convo);
        } else {
            qCWarning(lcControl) << "MESSAGE COMMIT: SECURE ROOM MANAGER - Not initialized.";
        }
    }
    publish(message, outboxCopyOf(message) != nullptr);
    if (!convo)
        return true;
    if (convo->isReleased()) {
        // A handler deleted the conversation (the message itself may have
        // asked for it): the message goes with it, released and not stored.
        ZemvoConvo::convoBackupNeeded.store(true);
        row->setConvo(nullptr);
        row->deleteMessage(false);
    } else if (created)
        convo->pendingNotifyKind = ZemvoConvo::NotifyAdded;
    else if (convo->pendingNotifyKind != ZemvoConvo::NotifyAdded)
        convo->pendingNotifyKind = ZemvoConvo::NotifyChanged;
    return true;
}

void ZemvoMsgSubscriberMgr::finishCommittedMessage(ZemvoMessage *message)
{
    if (!isStoredAsMessage(message->type))
        message->deleteMessage(false);
    if (message->isDeleted()) {
        if (ZemvoCore::ZemvoInbox *inbox = inboxOf(message))
            inbox->releaseCompanion();
        ZemvoDBObject::deferredDelete(message);
    }
}
