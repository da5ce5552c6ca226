// Room state recovery between devices: a device without a room's state asks
// every member (4006); a device whose room is synced answers the asking
// device alone (4007) with the references of the messages that make up the
// state; the asker fetches those messages by id and applies them as they
// are committed. Requests that arrive while the login-time download runs
// wait for its end.
#include "ZemvoSecureRoomMgr.h"

#include "ZemvoApp.h"
#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBObject.h"
#include "ZemvoGroupControlSyncRecoveryReq.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageSender.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCryptographicHash>

namespace ZemvoCore {

namespace {

using T = ZemvoBodyContent;

// Keys never reach a log: a short digest tells them apart.
QString keyDigest(const QByteArray &key)
{
    // The cut is made after hex encoding, so the eight characters stand for the first four bytes
    // of the SHA-256 hash. That is enough to compare two log entries, but it does not identify a
    // key uniquely.
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(8));
}

// Builds the log block for one event. It starts with a newline so that it can be appended straight
// to a heading. The sender hashes pass through the redactor and the message key appears only as
// its digest; the message ID is written as it is.
QString eventLines(const SyncMsgEvent &event)
{
    return QStringLiteral("\n    Sender UserID Hash   : ") + ZemvoLogger::redacted(event.senderUserIDHash)
           + QStringLiteral("\n    Sender AppID Hash    : ") + ZemvoLogger::redacted(event.senderAppIDHash)
           + QStringLiteral("\n    Msg ID               : ") + event.msgID
           + QStringLiteral("\n    Msg Key (digest)     : ") + keyDigest(event.msgKey)
           + QStringLiteral("\n    Msg Type             : ") + QString::number(event.msgType)
           + QStringLiteral("\n    Msg Timestamp        : ") + QString::number(event.timestamp)
           + QStringLiteral("\n------------------------------------------------------");
}

// Compares by user ID when the pointers differ, so two objects for one user still match. Null
// matches nothing, not even another null, so a missing self user cannot make a missing sender pass
// in mayAnswerForRoom.
bool sameUser(ZemvoUser *a, ZemvoUser *b)
{
    return a && b && (a == b || a->getUserID() == b->getUserID());
}

} // namespace

// Builds and sends the request. The reference is only logged and does not travel with the message.
// Calling this directly bypasses the once-per-room check of requestRecoveryOnce.
void ZemvoSecureRoomMgr::sendRoomRecoveryRequest(ZemvoConvo *convo, const QString &reference)
{
    if (!convo) {
        qCWarning(lcControl) << "ZEMVO MSG SUBSCRIBER: Recovery request failed, convo is NULL";
        return;
    }
    qCInfo(lcControl).noquote() << "RECOVERY: Sending Recovery Request\nROOM NAME (hash)            : "
                                       + convo->getVGroupTagHash() + "\nROOM VGROUP-ID              : "
                                       + convo->vGroupID + "\nROOM NAME                   : "
                                       + ZemvoLogger::redacted(convo->getVGroupTag())
                                       + "\nROOM MESSAGE REF (not sent) : " + ZemvoLogger::redacted(reference);
    const QByteArray body = ZemvoGroupControlSyncRecoveryReq().serialize();
    if (!body.isEmpty()) {
        // The recipient list is left empty because the request goes to the whole room; a response,
        // in contrast, names its user or device.
        auto *context = new ZemvoSendContext(T::MsgType_Ctrl_RecoveryRequest, convo, body, QString(), nullptr, {},
                                             false);
        // With no completion handler, the context ends in finishUnwatchedSend, and send itself
        // releases a refused one. The context must therefore not be touched after this call.
        send(context, nullptr);
    }
    // Stamped and saved even when the body was empty or the send was refused, so the value records
    // the last attempt and is no proof that a request went out.
    convo->lastRecoverTimestamp = ZemvoMessageEnvironment::currentClockTime();
    convo->setModified(true);
    convo->Save();
}

void ZemvoSecureRoomMgr::requestRecoveryOnce(ZemvoConvo *convo)
{
    if (!convo)
        return;
    {
        QMutexLocker locker(&m_recoveryLock);
        // An earlier request blocks a new one only while the room has no sync events. Once it has
        // some, a later call passes and asks again. Test and insert share one lock, so two threads
        // that meet here for an unsynced room send one request between them.
        if (m_recoveryAsked.contains(convo->vGroupID) && !convo->hasRoomSyncEvents())
            return;
        m_recoveryAsked.insert(convo->vGroupID);
    }
    // Sent after the lock is released, so that logging, sending and saving do not hold up threads
    // that need the recovery queue.
    sendRoomRecoveryRequest(convo, QString());
}

// Decides under the lock whether the request waits or is answered now. The sender is kept as a
// user ID and looked up again when the answer is sent, so the queue holds no user pointer.
void ZemvoSecureRoomMgr::queueOrAnswerRecoveryRequest(const QString &vGroupID, ZemvoUser *sender,
                                                      const QString &appID)
{
    const QString userID = sender ? sender->getUserID() : QString();
    {
        QMutexLocker locker(&m_recoveryLock);
        if (m_queueRecoveryRequests) {
            // The key is the room and the requesting device. A device that asks three times for
            // one room leaves one entry and gets one answer, while two devices of the same user
            // leave two entries.
            m_queuedRecoveryRequests.insert(RequestKey(vGroupID, appID), userID);
            return;
        }
    }
    // The room may be unknown here; sendRoomRecoveryResponse returns at once for a null
    // conversation.
    sendRoomRecoveryResponse(getConvoWithVGroupID(vGroupID), userID, appID);
}

void ZemvoSecureRoomMgr::enableQueuedRecoveryRequests()
{
    qCDebug(lcControl) << "Enabling queuing of recovery requests";
    QMutexLocker locker(&m_recoveryLock);
    m_queueRecoveryRequests = true;
}

void ZemvoSecureRoomMgr::setQueueRecoveryRequests()
{
    QMutexLocker locker(&m_recoveryLock);
    m_queueRecoveryRequests = true;
}

bool ZemvoSecureRoomMgr::isQueueingRecoveryRequests() const
{
    QMutexLocker locker(&m_recoveryLock);
    return m_queueRecoveryRequests;
}

int ZemvoSecureRoomMgr::queuedRecoveryRequestCount() const
{
    QMutexLocker locker(&m_recoveryLock);
    return m_queuedRecoveryRequests.size();
}

// Ends the queueing phase and answers what was collected. Later requests are answered directly
// until queueing is switched on again.
void ZemvoSecureRoomMgr::processQueuedRecoveryRequests()
{
    QMap<RequestKey, QString> queued;
    {
        QMutexLocker locker(&m_recoveryLock);
        // The flag is cleared and the map is emptied under the same lock. A request arriving at
        // that moment is either already in the swapped map or sees the cleared flag and is
        // answered directly, so none is left behind in the queue.
        m_queueRecoveryRequests = false;
        queued.swap(m_queuedRecoveryRequests);
    }
    qCInfo(lcControl).noquote() << "There are " + QString::number(queued.size())
                                       + " queued Recovery Requests that will now be processed";
    // Works on the local copy without the lock, since each answer looks up users and sends.
    // Entries whose room can no longer be found are dropped.
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
        if (ZemvoConvo *convo = getConvoWithVGroupID(it.key().first))
            sendRoomRecoveryResponse(convo, it.value(), it.key().second);
    }
}

// Answers one request from this device's own sync events. Without a device ID the answer is
// addressed to the user, otherwise to that single device. Each failed check ends the call without
// a reply to the asker.
void ZemvoSecureRoomMgr::sendRoomRecoveryResponse(ZemvoConvo *convo, const QString &toUserID, const QString &toAppID)
{
    if (!convo)
        return;
    qCDebug(lcControl).noquote() << "ZEMVO MSG SUBSCRIBER: Sending Recovery Response\nROOM NAME          : "
                                        + ZemvoLogger::redacted(convo->getVGroupTag()) + "\nROOM VGROUP-ID     : "
                                        + convo->vGroupID + "\nTO USER-ID         : " + ZemvoLogger::redacted(toUserID)
                                        + "\nTO APP-ID          : " + ZemvoLogger::redacted(toAppID);
    ZemvoGroupControlSyncRecoveryRsp response(convo->syncMgr.events());
    // A partial state is not sent out: the asker would fetch and apply just the listed messages
    // and still lack the rest.
    if (!convo->hasCompleteSyncEvents()) {
        qCWarning(lcControl) << "RECOVERY REQUEST PROCESSING ERROR: Invalid local data";
        return;
    }
    ZemvoUser *user = getUserWithUserID(toUserID);
    if (!user) {
        qCWarning(lcControl).noquote() << "RECOVERY REQUEST PROCESSING ERROR: Could not find user "
                                              + ZemvoLogger::redacted(toUserID) + " to dispatch Recovery Response to.";
        return;
    }
    const QByteArray body = response.serialize();
    if (body.isEmpty())
        return;
    ZemvoSendContext *context = nullptr;
    if (toAppID.isEmpty()) {
        context = new ZemvoSendContext(T::MsgType_Ctrl_RecoveryResponse, convo, body, QString(), nullptr, {user},
                                       false);
    } else {
        // The request names its device by the alias the store keys it with.
        ZemvoApp *app = user->getApp(toAppID);
        if (!app) {
            qCWarning(lcControl).noquote() << "RECOVERY REQUEST PROCESSING ERROR: Could not find the device of "
                                                  + ZemvoLogger::redacted(toUserID) + " to dispatch Recovery Response to.";
            return;
        }
        // Addressed with the ID of the device that was found, not with the alias from the request.
        context = new ZemvoSendContext(T::MsgType_Ctrl_RecoveryResponse, convo, body, QString(), nullptr,
                                       ZemvoSendContext::SendToApps{{user, {app->appID}}});
    }
    send(context, nullptr);
}

// A room's state may come from the user's own devices or from a current
// member's: anybody else could make an unsynced room take any state.
bool ZemvoSecureRoomMgr::mayAnswerForRoom(ZemvoConvo *convo, ZemvoUser *from) const
{
    // A response for a room this device does not know is refused too. The self user is accepted
    // without being in the member list, which matters while that list is still incomplete.
    return convo && from && (sameUser(from, getSelfUser()) || convo->hasMember(from));
}

// Turns the references of a response into inbox stubs and hands them over for download. True means
// that a download was accepted, not that the state is already applied; a valid response with
// nothing new returns false.
bool ZemvoSecureRoomMgr::onRecvRecoveryResponse(const QString &vGroupID, ZemvoUser *from,
                                                ZemvoGroupControlSyncRecoveryRsp *response)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    const qint64 lastSync = convo ? convo->syncMgr.getLastSyncTime() : 0;
    const QString fromUserID = from ? from->getUserID() : QString();
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvRecoveryResponse: Receiving room state response."
                                        "\nROOM NAME          : "
                                        + (convo ? ZemvoLogger::redacted(convo->getVGroupTag()) : QStringLiteral("<no convo>"))
                                        + "\nROOM VGROUP-ID     : " + vGroupID + "\nFROM USER-ID       : "
                                        + ZemvoLogger::redacted(fromUserID)
                                        + "\nLAST SYNC TIME     : " + QString::number(lastSync);
    if (!response)
        return false;
    if (!mayAnswerForRoom(convo, from)) {
        qCCritical(lcControl).noquote() << "REJECTING RECOVERY RESPONSE: sender is not a member of the room"
                                           "\n    From UserID          : "
                                               + ZemvoLogger::redacted(fromUserID) + "\n    ROOM VGROUP-ID       : " + vGroupID;
        return false;
    }
    for (const std::shared_ptr<SyncMsgEvent> &event : response->events) {
        // Every event is checked before the first stub is created. One bad event rejects the whole
        // response, and leaving here has no stubs to release.
        if (!event->isValidSyncEvent()) {
            qCCritical(lcControl).noquote() << "\nREJECTING INVALID RECOVERY RESPONSE: Bad Message Event : "
                                                   "\n    From UserID          : "
                                                   + ZemvoLogger::redacted(fromUserID) + eventLines(*event);
            return false;
        }
    }
    QList<ZemvoMessage *> downloads;
    for (const std::shared_ptr<SyncMsgEvent> &event : response->events) {
        // Events older than the last sync are skipped, and an equal timestamp is kept. With a last
        // sync of 5000, an event at 4999 is dropped and one at 5000 is fetched. Zero switches the
        // filter off.
        if (lastSync != 0 && event->timestamp < lastSync)
            continue;
        ZemvoInbox *stub = event->createInboxFromEvent(vGroupID);
        if (!stub) {
            qCWarning(lcControl) << "RECOVERY ERROR: Could not recover message event.";
            continue;
        }
        stub->bodyKey = event->msgKey;
        stub->setModified(true);
        // A message already in the store is not fetched again, and its fresh stub is released here
        // because it never enters the list.
        if (ZemvoDBAdapter::messageExists(stub->getMsgID())) {
            ZemvoDBObject::deferredDelete(stub);
            continue;
        }
        stub->recoveryEvent = true;
        // Leave messages go to the end and all others to the front, so a leave is listed after the
        // other changes. Events A, B, leave L, C give the list C, B, A, L: the others come out
        // reversed, while leaves keep their order.
        if (event->msgType == T::MsgType_Ctrl_LeaveRoom)
            downloads.append(stub);
        else
            downloads.prepend(stub);
    }
    if (downloads.isEmpty())
        return false;
    if (messageSender() && messageSender()->downloadMessages(downloads, ModeFetchControl))
        return true;
    // Without a sender, or when it refuses the list, the stubs still belong to this method and
    // must be released. After an accepted download they are left alone.
    for (ZemvoMessage *stub : downloads)
        ZemvoDBObject::deferredDelete(stub);
    return false;
}

// Fetches one control message from references the caller supplies, using the same kind of stub as
// a recovery response. The sync time and the store are not consulted, so a message that is already
// stored is requested again.
bool ZemvoSecureRoomMgr::fetchControlMessage(QString vGroupID, QString msgID, QByteArray msgKey, QString senderUserID,
                                             QString senderAppID, int msgType, int ctlMsgType, long msgTimestamp)
{
    SyncMsgEvent event;
    event.msgID = msgID;
    event.msgKey = msgKey;
    // Both sender values go into the hash fields unconverted, so the caller has to pass them in
    // the form those fields use.
    event.senderUserIDHash = senderUserID;
    event.senderAppIDHash = senderAppID;
    event.msgType = msgType;
    event.ctlMsgType = ctlMsgType;
    event.timestamp = msgTimestamp;
    ZemvoInbox *stub = event.createInboxFromEvent(vGroupID);
    if (!stub)
        return false;
    stub->bodyKey = msgKey;
    stub->setModified(true);
    stub->recoveryEvent = true;
    if (messageSender() && messageSender()->downloadMessages({stub}, ModeFetchControl))
        return true;
    ZemvoDBObject::deferredDelete(stub);
    return false;
}

} // namespace ZemvoCore
