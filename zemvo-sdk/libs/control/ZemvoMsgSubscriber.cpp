/*
 * Sends recalls, deletes and attribute changes as control messages, and applies such changes to
 * the messages concerned. A start slot builds the body, stores what its Done slot needs on a send
 * context and passes it to send(). The Done slot either emits signalError or runs the same onRecv
 * method that serves received requests, with the signed-in user as sender, and then releases the
 * context. Messages are therefore wiped or starred only once the send has succeeded, while
 * needsSync marks attribute changes still on their way.
 */
#include "ZemvoMsgSubscriber.h"

#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessagePersistence.h"
#include "ZemvoMessageSender.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <memory>

namespace {

using ZemvoCore::ZemvoConvo;
using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoMessageAttributes;
using ZemvoCore::ZemvoUser;

// False for a null user and also while there is no signed-in user, so the checks built on it
// refuse in both cases. Two objects with the same userIDHash count as one user.
bool isSelf(ZemvoUser *user)
{
    ZemvoUser *self = ZemvoCore::getSelfUser();
    return user && self && (user == self || user->userIDHash == self->userIDHash);
}

// Two null users do not match, so a recall is refused when either the message's sender or the
// requester is unknown.
bool sameUser(ZemvoUser *a, ZemvoUser *b)
{
    return a && b && (a == b || a->userIDHash == b->userIDHash);
}

QString senderText(ZemvoUser *sender)
{
    return sender ? ZemvoLogger::redacted(sender->getUserID()) : QStringLiteral("<unknown user>");
}

} // namespace

ZemvoMsgSubscriber::ZemvoMsgSubscriber(QObject *parent) : QObject(parent)
{
    // The completion signal is delivered queued, so Qt has to know its argument type to store it
    // in the event. Repeating the registration for each manager does no harm.
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
}

// Only the first character counts, and its case matters: "S12" is a room, while "s12" and an empty
// ID are one-to-one.
int ZemvoMsgSubscriber::convoKindOf(const QString &vGroupID)
{
    if (vGroupID.startsWith(QLatin1Char('S')))
        return Room;
    if (vGroupID.startsWith(QLatin1Char('G')))
        return Group;
    return OneToOne;
}

// ---- sending ----

bool ZemvoMsgSubscriber::send(ZemvoSendContext *context, void (ZemvoMsgSubscriber::*done)(ZemvoSendContext *))
{
    // Connected before the hand-over, so that a completion raised during sendControlMessage is not
    // missed. The queued connection runs the slot on this object's thread, whichever thread emits
    // the signal.
    connect(context, &ZemvoSendContext::signalRequestCompleted, this, done, Qt::QueuedConnection);
    if (m_sender && m_sender->sendControlMessage(context))
        return true;
    // Reached with no sender set as well as on a refusal. The outbox row is marked failed while
    // the context is still held; a caller that gets false must not use the context again.
    failRefusedSend(context);
    context->deleteLater();
    return false;
}

void ZemvoMsgSubscriber::failRefusedSend(ZemvoSendContext *context)
{
    // The send result of a send that was never handed over.
    constexpr int kSendNotCreated = 2001;
    // Only a row linked to a conversation is marked, as no other would show there as pending.
    ZemvoCore::ZemvoOutbox *outbox = context->outbox();
    if (outbox && outbox->convoLink())
        context->setFailed(kSendNotCreated, tr("The message could not be handed to the message service."), -1);
}

// A send failed when the server or the send itself reports it.
bool ZemvoMsgSubscriber::sendFailed(const ZemvoSendContext *context)
{
    // Any one of the three is enough: with apiStatus 0 and result 1, a sendState of 5 still counts
    // as failed.
    return context->apiStatus != 0 || context->result != 1 || context->sendState == 5;
}

void ZemvoMsgSubscriber::deleteMessageStart(QString vGroupID, QString msgID, bool isRecall)
{
    if (ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID))
        deleteMessageStart(convo, msgID, isRecall);
}

void ZemvoMsgSubscriber::deleteMessageStart(ZemvoConvo *convo, QString msgID, bool isRecall)
{
    if (!convo)
        return;
    qCInfo(lcControl) << (isRecall ? "RECALL MESSAGE: Start" : "DELETE MESSAGE: Start");
    const QByteArray body = ZemvoCore::ZemvoGroupControlDeleteMessage(convo, msgID, isRecall).serialize();
    if (body.isEmpty())
        return;
    // A delete stays on the user's own devices; a recall goes to everyone.
    QList<ZemvoUser *> recipients;
    // For a recall the list stays empty, which addresses the whole conversation.
    if (!isRecall)
        recipients.append(ZemvoCore::getSelfUser());
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Ctrl_DeleteMessage, convo, body, QString(), nullptr, recipients, false);
    // IDs are stored instead of pointers: the conversation or message may be gone when the send
    // completes, so the Done slot's work starts with a fresh lookup.
    context->setArgument(ArgVGroupID, convo->vGroupID);
    context->setArgument(ArgMsgID, msgID);
    context->setArgument(ArgIsRecall, isRecall);
    send(context, &ZemvoMsgSubscriber::deleteMessageDone);
}

void ZemvoMsgSubscriber::deleteMessageDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    const QString msgID = context->getArgument(ArgMsgID).toString();
    const bool isRecall = context->getArgument(ArgIsRecall).toBool();
    if (sendFailed(context)) {
        emit signalError(isRecall ? tr("Message Recall failed.") : tr("Message Delete failed."),
                         context->resultText);
    } else {
        // With the signed-in user as sender, a delete passes the isSelf check, and a recall passes
        // only for a message that user sent.
        onRecvDeleteMessage(ZemvoCore::getSelfUser(), vGroupID, msgID, isRecall);
        qCInfo(lcControl) << (isRecall ? "RECALL MESSAGE: Done" : "DELETE MESSAGE: Done");
    }
    context->deleteLater();
}

// Skips messages the conversation does not have, unlike onRecvMessageAttributes, which gives up on
// the first unknown one. It changes the flag without marking the row modified or storing it.
void ZemvoMsgSubscriber::setNeedsSync(ZemvoConvo *convo, const QList<ZemvoMessageAttributes> &attributes,
                                      bool needsSync, bool notify)
{
    for (const ZemvoMessageAttributes &attribute : attributes) {
        if (ZemvoMessage *message = convo->getMessageWithMsgID(attribute.msgID)) {
            message->needsSync = needsSync;
            if (notify)
                message->notifyChanged();
        }
    }
}

bool ZemvoMsgSubscriber::messageAttributesStart(QString vGroupID, QList<ZemvoMessageAttributes> msgAttribs)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    return convo && messageAttributesStart(convo, msgAttribs);
}

bool ZemvoMsgSubscriber::messageAttributesStart(ZemvoConvo *convo, QList<ZemvoMessageAttributes> msgAttribs)
{
    if (!convo)
        return false;
    // Set before the body is built and taken back if that yields nothing. After a completed send
    // the flag is cleared by onRecvMessageAttributes on success, or by messageAttributesDone on
    // failure.
    setNeedsSync(convo, msgAttribs, true, false);
    const QByteArray body = ZemvoCore::ZemvoGroupControlMessageAttributes(convo, msgAttribs).serialize();
    if (body.isEmpty()) {
        emit signalError(tr("Message Attributes change failed."), tr("Message body is empty."));
        setNeedsSync(convo, msgAttribs, false, false);
        return false;
    }
    // Stars are the user's own: only the user's other devices get them.
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_Ctrl_MessageAttributesMsg, convo, body, QString(), nullptr,
                                         {ZemvoCore::getSelfUser()}, false);
    // The attributes are not stored here, because sentAttributes reads them back from the outbox
    // body.
    context->setArgument(ArgVGroupID, convo->vGroupID);
    return send(context, &ZemvoMsgSubscriber::messageAttributesDone);
}

// The attributes as they were sent, read back from the sent body.
QList<ZemvoMessageAttributes> ZemvoMsgSubscriber::sentAttributes(ZemvoSendContext *context)
{
    ZemvoCore::ZemvoOutbox *outbox = context->outbox();
    if (!outbox)
        return {};
    // The parsed message is owned here only until the return, so its list is returned by value.
    // The cast gives null both for no message and for one of another kind, and either ends as an
    // empty list.
    std::unique_ptr<ZemvoCore::ZemvoControlMessage> sent(
        ZemvoCore::ZemvoControlMessageFactory::controlMessageFromBody(outbox->getBody(), outbox->vGroupID));
    const auto *attributes = dynamic_cast<const ZemvoCore::ZemvoGroupControlMessageAttributes *>(sent.get());
    return attributes ? attributes->attributes : QList<ZemvoMessageAttributes>();
}

void ZemvoMsgSubscriber::messageAttributesDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    const QList<ZemvoMessageAttributes> attributes = sentAttributes(context);
    if (sendFailed(context)) {
        // The conversation is looked up again, as it may have gone since the start. Here the rows
        // are notified, so that whoever shows them learns the change is no longer pending.
        if (ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID))
            setNeedsSync(convo, attributes, false, true);
        emit signalError(tr("Message Attributes change failed."), context->resultText);
    } else {
        onRecvMessageAttributes(ZemvoCore::getSelfUser(), vGroupID, attributes);
    }
    context->deleteLater();
}

// ---- applying ----

bool ZemvoMsgSubscriber::onRecvDeleteMessage(ZemvoUser *sender, const QString &vGroupID, const QString &msgID,
                                             bool isRecall)
{
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        qCWarning(lcControl) << "ZemvoMsgSubscriber::onRecvDeleteMessage: Could not find convo for request message.";
        return false;
    }
    qCDebug(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvDeleteMessage:"
                                 << "\nSENDER             : " + senderText(sender)
                                 << "\nCONVO NAME         : " + ZemvoLogger::redacted(convo->getVGroupTag())
                                 << "\nCONVO VGROUP-ID    : " + vGroupID << "\nCONVO MSG-ID       : " + msgID
                                 << "\nIS RECALL          : " + QString::fromLatin1(isRecall ? "true" : "false");
    ZemvoMessage *message = convo->getMessageWithMsgID(msgID);
    if (!message) {
        qCWarning(lcControl) << "ZemvoMsgSubscriber::onRecvDeleteMessage: Could not find requested message to delete.";
        return false;
    }
    if (isRecall) {
        // Checked before anything is changed, so a refused recall leaves the message, the unread
        // count and the pending notification as they were.
        if (!sameUser(message->getSenderUser(), sender)) {
            qCWarning(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvDeleteMessage: Sender attempting to recall "
                                              "message they do not own. Ignoring recall request from "
                                                  + senderText(sender);
            return false;
        }
        // Has to come before the wipe and delete, while the row can still tell whether it was
        // counted as unread.
        if (message->isInbox() && !message->isRead)
            convo->decrementUnread();
        // A pending NotifyAdded is kept: lowered to NotifyChanged, it would announce a change to a
        // conversation not yet announced as new.
        if (convo->pendingNotifyKind != ZemvoConvo::NotifyAdded)
            convo->pendingNotifyKind = ZemvoConvo::NotifyChanged;
    } else if (!isSelf(sender)) {
        qCWarning(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvDeleteMessage: Sender delete request not from "
                                          "self. Ignoring delete request from "
                                              + senderText(sender);
        return false;
    }
    // The order matters: the body is wiped and the message deleted while the object is still
    // valid, and only then is it given up for release. Callers must not use the message after
    // this.
    message->wipeBody();
    message->deleteMessage(true);
    ZemvoDBObject::deferredDelete(message);
    return true;
}

bool ZemvoMsgSubscriber::onRecvMessageAttributes(ZemvoUser *sender, const QString &vGroupID,
                                                 const QList<ZemvoMessageAttributes> &attributes)
{
    // Tested before any lookup, so another user's request touches no conversation or message.
    if (!isSelf(sender)) {
        qCWarning(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvMessageAttributes: Sender message attributes "
                                          "request not from self. Ignoring delete request from "
                                              + senderText(sender);
        return false;
    }
    ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    if (!convo) {
        qCWarning(lcControl) << "ZemvoMsgSubscriber::onRecvMessageAttributes: Could not find convo for request message.";
        return false;
    }
    qCDebug(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvMessageAttributes:" << senderText(sender)
                                 << "\nCONVO NAME         : " + ZemvoLogger::redacted(convo->getVGroupTag())
                                 << "\nCONVO VGROUP-ID    : " + vGroupID;
    // Every message is found first: a list with an unknown message writes
    // nothing.
    QList<ZemvoMessage *> messages;
    // Collects one message for each attribute in the same order, which the index loop below relies
    // on. With three attributes and the second unknown, it returns here and the first message
    // keeps its old star.
    for (const ZemvoMessageAttributes &attribute : attributes) {
        ZemvoMessage *message = convo->getMessageWithMsgID(attribute.msgID);
        if (!message) {
            qCWarning(lcControl) << "ZemvoMsgSubscriber::onRecvMessageAttributes: Could not find requested message to "
                                    "set isStarred.";
            return false;
        }
        messages.append(message);
    }
    // If an ID is listed twice, its message is set twice and the last entry wins: starred, then
    // unstarred, ends unstarred.
    for (int i = 0; i < messages.size(); ++i) {
        messages[i]->isMsgStarred = attributes.at(i).isStarred;
        messages[i]->needsSync = false;
        messages[i]->setModified(true);
    }
    // The fields are already changed in memory, so a short count is only logged: with 2 of 3 rows
    // updated the log shows "2/3", all three are still notified and the result is true.
    const int updated = ZemvoCore::bulkUpdateMessages(messages, false);
    if (updated < messages.size())
        qCWarning(lcControl).noquote() << "ZemvoMsgSubscriber::onRecvMessageAttributes: Could not complete database "
                                          "bulk update, only "
                                              + QString::number(updated) + "/" + QString::number(messages.size())
                                              + " messages updated.";
    // Notified in a separate pass after the update, so a listener that looks at other messages of
    // the list already finds their new flags.
    for (ZemvoMessage *message : qAsConst(messages))
        message->notifyChanged();
    return true;
}
