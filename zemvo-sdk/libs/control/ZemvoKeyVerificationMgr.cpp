/*
 * Runs the identity verification exchange of a conversation and keeps its state, the kind of the
 * last received message and the other user's status in step. User actions send a message and
 * update local state, while incoming messages enter through processControlMessage, which separates
 * the user's own from the other user's. A request or acceptance from the other user starts two
 * queued steps, a data fetch and then a user validation, which lead from keyVerStateGetUserInfo to
 * StateReady or StateFailed. Approval depends on the last kind recorded by that exchange, and it
 * ends by re-adding the user to rooms with an outdated key.
 */
#include "ZemvoKeyVerificationMgr.h"

#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoConvoRecords.h"
#include "ZemvoInbox.h"
#include "ZemvoKeyVerifyContent.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoRoomMembership.h"
#include "ZemvoSendContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserValidateSearch.h"
#include "ZemvoUserValidateUpdate.h"
#include "ZemvoVerificationDataGetContext.h"

#include "MessageBody.pb.h"

#include <QCoreApplication>

namespace ZemvoCore {

namespace {

using Info = ZemvoKeyVerifyInfo;

// The ID hash is compared as well as the pointer, so a second object for the signed-in user still
// counts as self. A null user is not self, which sends a message without a sender down the other
// user's path.
bool isSelf(ZemvoUser *user)
{
    ZemvoUser *self = getSelfUser();
    return user && self && (user == self || user->userIDHash == self->userIDHash);
}

// A message still classed as unsupported is classified again from its type; a class already set is
// taken as it stands.
bool isKeyVerification(ZemvoMessage *message)
{
    const int cls = message->msgClass == MsgClass_Unsupported ? getMsgClass(message->type) : message->msgClass;
    return cls == MsgClass_KeyVerification;
}

QString senderName(ZemvoMessage *message)
{
    ZemvoUser *sender = message->getSenderUser();
    return sender ? sender->getDisplayName(true) : QString();
}

// Default source for m_ownInfo. True means only that a session exists, so the caller has to test
// the key and the hash for emptiness itself.
bool activeSessionInfo(QByteArray *key, QString *hash)
{
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    if (!session)
        return false;
    *key = session->getVerificationDataKey();
    *hash = session->getVerificationDataHash();
    return true;
}

// Default for m_queue. It reads autoDelete from the request, so queue() must set that flag before
// calling. Without a task service the answer is false and the request stays with the caller.
bool taskServiceQueue(ZemvoRequestContext *request)
{
    ZemvoTaskService *tasks = ZemvoTaskService::instance();
    return tasks && tasks->makeRequest(request, request->autoDelete, 0);
}

// StateKeyChanged is kept, so a new request or a decline does not wipe out the record that the
// user's key changed.
void setStatusUnlessFailed(ZemvoUser *user)
{
    if (user->Verified != ZemvoUser::StateKeyChanged)
        user->setUnverified();
}

} // namespace

// Where the conversation's verification stands, saved and announced.
void ZemvoKeyVerificationMgr::setKeyVerState(ZemvoConvo *convo, int state)
{
    // The state is written first, so that what is saved and announced already has the new value.
    convo->guiVerificationState = state;
    qCDebug(lcControl) << "******* setKeyVerState(), keyverstate=" << state;
    convo->saveAndNotifyChanged();
}

namespace {

void setText(ZemvoMessage *message, const QString &text)
{
    message->setBodyText(text, true, true);
}

} // namespace

ZemvoKeyVerificationMgr::ZemvoKeyVerificationMgr(QObject *parent)
    : ZemvoMsgSubscriber(parent)
    , m_queue(&taskServiceQueue)
    , m_ownInfo(&activeSessionInfo)
{
    // Queued connections copy their arguments by metatype, so these pointer types have to be
    // registered before a completion is queued.
    qRegisterMetaType<ZemvoUserValidateSearch *>("ZemvoUserValidateSearch*");
    qRegisterMetaType<ZemvoVerificationDataGetContext *>("ZemvoVerificationDataGetContext*");
    qRegisterMetaType<ZemvoSendContext *>("ZemvoSendContext*");
    qCInfo(lcControl, "KEY VERIFICATION MANAGER: Started.");
}

ZemvoKeyVerificationMgr::~ZemvoKeyVerificationMgr()
{
    qCInfo(lcControl, "KEY VERIFICATION MANAGER: Shutdown.");
}

bool ZemvoKeyVerificationMgr::handlesMessageType(int, int type, bool)
{
    return type == messageType;
}

// The sender decides the handler because one kind has different effects: an Acceptance from the
// other user starts a data fetch, while the user's own Acceptance sets StateVerified at once.
bool ZemvoKeyVerificationMgr::processControlMessage(ZemvoMessage *message)
{
    if (!message || message->type != messageType)
        return false;
    ZemvoUser *sender = message->getSenderUser();
    return isSelf(sender) ? recOwnKeyVerificationMessage(message) : recKeyVerificationMessagef(message);
}

// Gives a user only when the snapshot holds exactly one member; a null conversation, no members or
// two members all give null. Callers use this as their test for whether verification applies at
// all.
ZemvoUser *ZemvoKeyVerificationMgr::onlyMember(ZemvoConvo *convo)
{
    if (!convo)
        return nullptr;
    const QList<ZemvoUser *> members = convo->membership().memberSnapshot();
    return members.size() == 1 ? members.first() : nullptr;
}

// The result can be null when the lookup finds nothing. onlyMember accepts that, so
// recKeyVerificationMessagef needs no separate test.
ZemvoConvo *ZemvoKeyVerificationMgr::conversationOf(ZemvoMessage *message)
{
    if (ZemvoConvo *convo = message->getConvo())
        return convo;
    return getConvoWithVGroupID(message->vGroupID);
}

// Takes over the request in every case, so callers must not touch it after a false result. An
// accepted request with autoDelete false has to be freed by its completion slot.
bool ZemvoKeyVerificationMgr::queue(ZemvoRequestContext *request, bool autoDelete)
{
    request->autoDelete = autoDelete;
    if (m_queue && m_queue(request))
        return true;
    if (!autoDelete)
        request->deleteLater();
    else
        delete request;
    return false;
}

// ---- sending ----

bool ZemvoKeyVerificationMgr::sendKeyVerificationMessage(int type, ZemvoConvo *convo, QByteArray verifiedKey,
                                                         bool manuallyUnverified)
{
    if (!convo)
        return false;
    Info info;
    info.kind = type;
    info.verifiedKey = verifiedKey;
    QList<ZemvoUser *> recipients;
    QString text;
    ZemvoUser *other = nullptr;
    // Request, Acceptance and Decline leave recipients empty, while the two marks name the
    // signed-in user alone.
    switch (type) {
    case Info::Request:
    case Info::Acceptance:
        // The receiver fetches the verification data with this key and sets StateFailed when it is
        // empty, so neither kind is sent without both values.
        if (!m_ownInfo || !m_ownInfo(&info.key, &info.videoHash) || info.key.isEmpty() || info.videoHash.isEmpty()) {
            qCWarning(lcControl) << "Key Verification cannot get Info Key or Hash!";
            return false;
        }
        text = type == Info::Request ? QCoreApplication::translate("ZemvoKeyVerificationMessage",
                                                                   "You sent an identity verification request")
                                     : QCoreApplication::translate("ZemvoKeyVerificationMessage",
                                                                   "You accepted an identity verification request");
        break;
    case Info::MarkVerified:
        other = onlyMember(convo);
        if (!other)
            return false;
        recipients = {getSelfUser()};
        text = tr("You marked %1 as verified").arg(other->getUserID());
        break;
    case Info::Decline:
        text = QCoreApplication::translate("ZemvoKeyVerificationMessage",
                                           "You declined an identity verification request");
        break;
    case Info::ManualMark:
        other = onlyMember(convo);
        if (!other)
            return false;
        // For ManualMark the verifiedKey argument is replaced by the member's current signing key.
        // MarkVerified sends the argument as it was passed.
        info.verifiedKey = other->signingKey();
        info.postponedIDHash = other->getServerIDHash();
        info.manuallyUnverified = manuallyUnverified;
        recipients = {getSelfUser()};
        text = manuallyUnverified
                   ? tr("You marked %1 as not verified").arg(other->getUserID())
                   : tr("You've approved %1 without verifying %2's security code").arg(other->getUserID(),
                                                                                        other->getUserID());
        break;
    default:
        return false;
    }
    // The body names the other user of a one-to-one conversation.
    ZemvoUser *peer = ZemvoMsgSubscriber::convoKindOf(convo->vGroupID) == OneToOne ? onlyMember(convo) : nullptr;
    ZemvoUser *self = getSelfUser();
    MessageBody body;
    QByteArray bytes;
    if (ZemvoKeyVerifyContent::write(body, self ? self->getUserID() : QString(), peer ? peer->getUserID() : QString(),
                                     info)) {
        std::string serialized;
        if (body.SerializeToString(&serialized))
            bytes = QByteArray::fromStdString(serialized);
        else
            qCWarning(lcControl) << "KEY VERIFICATION MESSAGE: Error - Failed to Serialize Message:\n";
    }
    if (bytes.isEmpty())
        return true;
    auto *context = new ZemvoSendContext(messageType, convo, bytes, QString(), nullptr, recipients, false);
    // The text waits in the context until keyVerificationDone puts it on the outbox message after
    // a successful send.
    context->setArgument(ArgDisplayText, text);
    // The cast turns a pointer to this class's slot into the base-class member pointer; it is
    // valid because the object it is called on is of this class.
    send(context, static_cast<void (ZemvoMsgSubscriber::*)(ZemvoSendContext *)>(&ZemvoKeyVerificationMgr::keyVerificationDone));
    return true;
}

bool ZemvoKeyVerificationMgr::keyVerificationRequest(ZemvoConvo *convo)
{
    ZemvoUser *other = onlyMember(convo);
    if (!other)
        return false;
    setStatusUnlessFailed(other);
    // Forgets the kind from an earlier round, so that an old request or acceptance cannot be
    // approved in the new one. This stays cleared even when the send below is refused.
    convo->setKeyVerLastMsgType(0);
    if (!sendKeyVerificationMessage(Info::Request, convo, QByteArray(), true))
        return false;
    setStatusUnlessFailed(other);
    setKeyVerState(convo, StateRequested);
    return true;
}

bool ZemvoKeyVerificationMgr::keyVerificationApprove(ZemvoConvo *convo)
{
    ZemvoUser *other = onlyMember(convo);
    if (!other)
        return false;
    // Approval is possible only as an answer to a received Request or Acceptance. The kind is
    // reset after success, so a repeated call does not send a second reply.
    const int last = convo->keyVerLastMsgType;
    if (last != Info::Request && last != Info::Acceptance)
        return false;
    // A received request is answered with an acceptance; the verify
    // action's mark goes to the user's own devices only.
    const int reply = last == Info::Request ? Info::Acceptance : Info::MarkVerified;
    // Nothing local changes until this returns true. After a refusal the last kind is still
    // recorded, and the approval can be tried again.
    if (!sendKeyVerificationMessage(reply, convo, other->signingKey(), true))
        return false;
    setKeyVerState(convo, StateVerified);
    convo->setKeyVerLastMsgType(0);
    other->setVerified(true);
    // Only the reply to an Acceptance marks the apps too; answering a Request marks just the user.
    if (reply == Info::MarkVerified)
        other->setAllAppsVerified();
    readdUserToRooms(other);
    return true;
}

bool ZemvoKeyVerificationMgr::keyVerificationNotNow(ZemvoConvo *convo, bool manuallyUnverified)
{
    ZemvoUser *other = onlyMember(convo);
    if (!other)
        return false;
    // Local state is reset before the send, so a false result means that the mark was not sent,
    // not that the reset was undone.
    convo->setKeyVerLastMsgType(0);
    setKeyVerState(convo, StateNone);
    // This is the opposite case to setStatusUnlessFailed: here only StateKeyChanged is lowered to
    // unverified, and another status is left alone.
    if (other->Verified == ZemvoUser::StateKeyChanged)
        other->setUnverified();
    return sendKeyVerificationMessage(Info::ManualMark, convo, other->signingKey(), manuallyUnverified);
}

// Ends each send started by sendKeyVerificationMessage. The signal follows failure as well as
// success and carries no result, so a listener cannot tell them apart from it.
void ZemvoKeyVerificationMgr::keyVerificationDone(ZemvoSendContext *context)
{
    if (!context)
        return;
    if (!sendFailed(context) && context->hasOutbox()) {
        ZemvoOutbox *outbox = context->outbox();
        outbox->setBodyText(context->getArgument(ArgDisplayText).toString(), true, true);
    } else {
        qCWarning(lcControl).noquote() << "KEY VERIFICATION: Failed '" + context->resultText + "'";
    }
    context->deleteLater();
    emit signalRequestCompleted();
}

// ---- received from the other user ----

bool ZemvoKeyVerificationMgr::recKeyVerificationMessagef(ZemvoMessage *message)
{
    // A message of another class counts as handled, with nothing changed.
    if (!isKeyVerification(message))
        return true;
    ZemvoConvo *convo = conversationOf(message);
    ZemvoUser *other = onlyMember(convo);
    if (!other)
        return false;
    if (!message->getBody().has_keyverify()) {
        qCWarning(lcControl) << "ALLOCATION FAILURE: Failed to create key verification message, aborting processing.";
        return false;
    }
    const Info info = ZemvoKeyVerifyContent::read(message->getBody());
    qCDebug(lcControl) << "Got Key Validation message: type=" << info.kind;
    const QString sender = senderName(message);
    bool fetch = false;
    switch (info.kind) {
    case Info::Request:
        other->setVerificationRequested();
        setText(message, QStringLiteral("Identity verification request received from ") + sender);
        fetch = true;
        break;
    // An acceptance leaves the other user's status alone. It leads to the same fetch as a request,
    // and keyVerificationApprove later answers it with MarkVerified.
    case Info::Acceptance:
        setText(message, sender + QStringLiteral(" has approved your verification video"));
        fetch = true;
        break;
    // The other user's mark moves the conversation to StateVerified but does not change the status
    // held for that user here.
    case Info::MarkVerified:
        setKeyVerState(convo, StateVerified);
        setText(message, tr("%1 has marked you as verified").arg(sender));
        break;
    case Info::Decline:
        setText(message, sender + QStringLiteral(" has declined your verification video"));
        setKeyVerState(convo, StateDeclined);
        setStatusUnlessFailed(other);
        break;
    case Info::ManualMark:
        // Without the flag the message keeps the text it came with; the conversation's state is
        // untouched either way.
        if (info.manuallyUnverified)
            setText(message, tr("%1 has marked you as unverified").arg(sender));
        break;
    default:
        // Returning here skips the recording below, so an unknown kind cannot replace a pending
        // Request or Acceptance.
        return false;
    }
    // Recorded before the fetch and kept if that fails, because keyVerificationApprove chooses its
    // reply from it.
    convo->setKeyVerLastMsgType(info.kind);
    if (!fetch)
        return true;
    if (info.key.isEmpty()) {
        setKeyVerState(convo, StateFailed);
        return false;
    }
    qCDebug(lcControl) << "************** ZemvoKeyVerificationMgr::recKeyVerificationMessagef(), keyVerStateGetUserInfo set";
    // Has to be set before the fetch is queued, since slotVideoUploadDone goes on to the
    // validation only from this state.
    setKeyVerState(convo, keyVerStateGetUserInfo);
    return startDataFetch(convo, other, info.key);
}

bool ZemvoKeyVerificationMgr::startDataFetch(ZemvoConvo *convo, ZemvoUser *other, const QByteArray &key)
{
    auto *fetch = new ZemvoVerificationDataGetContext(other->getServerIDHash(), key, true);
    // The conversation travels as its ID, not as a pointer, and is looked up again on completion.
    // If it is gone by then, the result is dropped.
    fetch->setArgument(ArgVGroupID, convo->vGroupID);
    // The fetch is made on the commit worker; it completes on this thread.
    connect(fetch, &ZemvoVerificationDataGetContext::signalRequestCompleted, this,
            &ZemvoKeyVerificationMgr::slotVideoUploadDone, Qt::QueuedConnection);
    if (queue(fetch, false))
        return true;
    setKeyVerState(convo, StateFailed);
    return false;
}

void ZemvoKeyVerificationMgr::slotVideoUploadDone(ZemvoVerificationDataGetContext *c)
{
    if (!c)
        return;
    ZemvoConvo *convo = getConvoWithVGroupID(c->getArgument(ArgVGroupID).toString());
    if (convo) {
        // Success needs both values: a result of 1 with a nonzero apiStatus still ends in
        // StateFailed.
        if (c->result != 1 || c->apiStatus != 0) {
            setKeyVerState(convo, StateFailed);
        } else if (convo->guiVerificationState == keyVerStateGetUserInfo) {
            // Reached only while the conversation still waits for this data. If a Decline arrived
            // during the fetch, the state is 5 instead of 7, so a successful fetch only logs a
            // warning and StateDeclined stays.
            if (ZemvoUser *other = onlyMember(convo)) {
                qCDebug(lcControl) << "************** ZemvoKeyVerificationMgr::slotVideoUploadDone(), keyVerStateGetUserInfo set";
                setKeyVerState(convo, keyVerStateGetUserInfo);
                auto *search = new ZemvoUserValidateSearch(0, other->getUserID(), 0);
                // The ID is handed on to the second step, where slotUserValidationDone finds the
                // conversation by it.
                search->setArgument(ArgVGroupID, convo->vGroupID);
                connect(search, &ZemvoUserValidateSearch::signalRequestCompleted, this,
                        &ZemvoKeyVerificationMgr::slotUserValidationDone, Qt::QueuedConnection);
                if (!queue(search, false))
                    setKeyVerState(convo, StateFailed);
            } else {
                setKeyVerState(convo, StateFailed);
            }
        } else {
            qCWarning(lcControl) << "Received key verifcation video but convo state is not valid!";
        }
    }
    // The fetch was queued with autoDelete false, so it is freed here whether it succeeded, failed
    // or came too late.
    c->deleteLater();
}

void ZemvoKeyVerificationMgr::slotUserValidationDone(ZemvoUserValidateSearch *context)
{
    if (!context)
        return;
    ZemvoConvo *convo = getConvoWithVGroupID(context->getArgument(ArgVGroupID).toString());
    if (context->result != 1 || context->apiStatus != 0) {
        qCWarning(lcControl) << "KEY VERIFICATION MGR: Failed, error encountered in user validation update.";
        if (convo)
            setKeyVerState(convo, StateFailed);
    } else if (convo) {
        // Only a conversation still in state 7 moves on to StateReady, 3. A change made while the
        // validation ran is kept.
        if (convo->guiVerificationState == keyVerStateGetUserInfo)
            setKeyVerState(convo, StateReady);
        else
            qCWarning(lcControl) << "Received key verifcation user info but convo state is not valid!";
    }
    context->deleteLater();
}

// ---- sent by the user, from this or another device ----

bool ZemvoKeyVerificationMgr::recOwnKeyVerificationMessage(ZemvoMessage *message)
{
    // The commit step made the conversation when the message brought none.
    ZemvoConvo *convo = conversationOf(message);
    if (!convo)
        return false;
    // A message of another class skips this block, but its text is still passed on to the
    // companion below.
    if (isKeyVerification(message)) {
        if (!onlyMember(convo))
            return false;
        if (!message->getBody().has_keyverify()) {
            qCWarning(lcControl)
                << "ALLOCATION FAILURE: Failed to create key verification message, aborting processing.";
            return false;
        }
        const Info info = ZemvoKeyVerifyContent::read(message->getBody());
        qCDebug(lcControl) << "Got Key Validation message: type=" << info.kind;
        applyOwnMessage(message, convo, info);
    }
    // Has to follow applyOwnMessage, because the text copied is the one set there. The companion
    // is left alone when it is deleted or is this same message.
    if (message->isInbox()) {
        ZemvoMessage *counterpart = static_cast<ZemvoInbox *>(message)->companion;
        if (counterpart && counterpart != message && !counterpart->isDeleted())
            setText(counterpart, message->bodyText);
    }
    return true;
}

void ZemvoKeyVerificationMgr::applyOwnMessage(ZemvoMessage *message, ZemvoConvo *convo, const Info &info)
{
    // The member is used without a test, so the caller must first have checked that onlyMember
    // finds one.
    ZemvoUser *other = onlyMember(convo);
    const QString sender = senderName(message);
    const QString userId = other->getUserID();
    switch (info.kind) {
    case Info::Request:
        other->setVerificationRequested();
        setKeyVerState(convo, StateRequested);
        setText(message, QStringLiteral("Identity verification request received from ") + sender);
        break;
    case Info::Acceptance:
    case Info::MarkVerified:
        setKeyVerState(convo, StateVerified);
        // The exchange was already answered by the user, so the reset leaves
        // keyVerificationApprove nothing to answer here.
        convo->setKeyVerLastMsgType(0);
        if (info.kind == Info::MarkVerified)
            other->setVerifiedWithApps();
        other->setVerified(false);
        // An empty key means the message brought none, and the stored signing key stays.
        if (!info.verifiedKey.isEmpty())
            other->setSigningKey(info.verifiedKey, true);
        setText(message, info.kind == Info::Acceptance ? sender + QStringLiteral(" has approved your verification video")
                                                       : tr("You marked %1 as verified").arg(userId));
        // The search result later marks the apps as well. That matters for an Acceptance, since
        // setVerifiedWithApps above runs only for MarkVerified.
        startValidityCheck(other);
        break;
    case Info::Decline:
        convo->setKeyVerLastMsgType(0);
        setKeyVerState(convo, StateDeclined);
        setStatusUnlessFailed(other);
        setText(message, sender + QStringLiteral(" has declined your verification video"));
        break;
    case Info::ManualMark:
        setKeyVerState(convo, StateNone);
        convo->setKeyVerLastMsgType(0);
        // Unlike a Decline, the user's own mark also replaces StateKeyChanged.
        other->setUnverified();
        if (!info.verifiedKey.isEmpty())
            other->setSigningKey(info.verifiedKey, true);
        setText(message, info.manuallyUnverified
                             ? tr("You marked %1 as not verified").arg(userId)
                             : tr("You've approved %1 without verifying %2's security code").arg(userId, userId));
        // No slot is connected to this update, so it is queued with autoDelete true instead of
        // being freed on completion.
        queue(new ZemvoUserValidateUpdate({other}, false, false, 0), true);
        break;
    default:
        break;
    }
}

void ZemvoKeyVerificationMgr::startValidityCheck(ZemvoUser *user)
{
    auto *search = new ZemvoUserValidateSearch(0, user->getUserID(), 0);
    connect(search, &ZemvoUserValidateSearch::signalRequestCompleted, this,
            &ZemvoKeyVerificationMgr::slotUpdateUserValidityDone, Qt::QueuedConnection);
    // If the queue refuses the search, only this check is lost; the state and status already set
    // by applyOwnMessage remain.
    queue(search, false);
}

void ZemvoKeyVerificationMgr::slotUpdateUserValidityDone(ZemvoUserValidateSearch *context)
{
    if (!context)
        return;
    // A failed search changes nothing and does not take back the earlier verified status.
    if (context->result == 1 && context->apiStatus == 0) {
        for (ZemvoRecipientNodes *nodes : std::as_const(context->userNodes)) {
            if (ZemvoUser *user = nodes ? nodes->user() : nullptr) {
                user->setVerified(false);
                user->setAllAppsVerified();
            }
        }
    }
    context->deleteLater();
}

// ---- rooms ----

void ZemvoKeyVerificationMgr::readdUserToRooms(ZemvoUser *user)
{
    // Without a room manager this does nothing, and the approval that called it still succeeds.
    if (!m_rooms || !user)
        return;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (const QString &key : list.getKeys()) {
        auto *convo = dynamic_cast<ZemvoConvo *>(list.getItem(key));
        // The cast gives null for list items that are not conversations. Of the rest, only rooms
        // and groups with masterOfRoom set are considered.
        if (!convo || !convo->masterOfRoom
            || (convo->convoType != ZemvoConvo::Room && convo->convoType != ZemvoConvo::Group))
            continue;
        ZemvoUser *member = convo->getMemberWithUserID(user->getUserID());
        if (!member)
            continue;
        const auto entry = convo->getMemberSigningKeyEntry(member);
        // A room with no key entry for the member, or with the current key, is skipped. If the
        // user is in three such rooms and one of them stores an older key, only that one is
        // updated.
        if (!entry || entry->signingKey == member->signingKey())
            continue;
        // For a Group this lists the whole member snapshot; for a Room it stays empty.
        QStringList moderators;
        if (convo->convoType == ZemvoConvo::Group) {
            for (ZemvoUser *m : convo->membership().memberSnapshot())
                moderators << m->getServerIDHash();
        }
        // The room's key is updated before the re-add is asked for, so a later run finds equal
        // keys and does not add the member again.
        convo->updateMemberSigningKey(member, member->signingKey());
        m_rooms->reAddVerifiedMember(convo->vGroupID, member->getServerIDHash(), moderators);
    }
}

} // namespace ZemvoCore
