// The secure room manager's frame: its dispatch of committed and confirmed
// control messages, the error rule, tombstones, the operations the room
// handlers and outbound operations share, and leaving and deleting rooms.
// The received-change handlers are in ZemvoSecureRoomHandlers.cpp, room
// state recovery in ZemvoSecureRoomRecovery.cpp.
#include "ZemvoSecureRoomMgr.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoStatusStrings.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlDeleteMessage.h"
#include "ZemvoGroupControlDeleteSecureRoom.h"
#include "ZemvoGroupControlLeaveRoom.h"
#include "ZemvoGroupControlMessageAttributes.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoGroupControlSyncRecoveryRsp.h"
#include "ZemvoInbox.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <memory>

namespace ZemvoCore {

namespace {

using T = ZemvoBodyContent;

// Covers the four kinds that set a room's members or settings. Deletion is left out on purpose of
// the name, so processControlMessage tests for CtlDeleteRoom separately where it wants both.
bool isRoomStateKind(int kind)
{
    return kind == ZemvoControlMessage::CtlCreateRoom || kind == ZemvoControlMessage::CtlEditRoomMembers
           || kind == ZemvoControlMessage::CtlLeaveRoom || kind == ZemvoControlMessage::CtlEditRoomSettings;
}

// A message still marked MsgClass_Unsupported is classed by its type instead, so a control message
// whose class field was never filled in still passes the checks in processControlMessage and
// processSentControlMessage.
int categoryOf(const ZemvoMessage *message)
{
    return message->msgClass == MsgClass_Unsupported ? getMsgClass(message->type) : message->msgClass;
}

// An event of the user's own confirmed message: the self user's server ID
// hash and this device's app, as a received copy would name them.
std::shared_ptr<SyncMsgEvent> sentEvent(ZemvoMessage *message, const QByteArray &idStateKey, int kind)
{
    auto event = std::make_shared<SyncMsgEvent>(SyncMsgEvent::fromMessage(message, idStateKey, kind));
    ZemvoUser *self = getSelfUser();
    // Both sender fields are overwritten after fromMessage has filled the event. Without a self
    // user the hash becomes an empty string.
    event->senderUserIDHash = self ? self->getServerIDHash() : QString();
    event->senderAppIDHash = ZemvoSessionSeal::sessionAppID();
    return event;
}

} // namespace

// Makes sentEvent callable from other source files, which can't reach a function in this unnamed
// namespace.
std::shared_ptr<SyncMsgEvent> ZemvoSecureRoomMgr::ownSentEvent(ZemvoMessage *message, const QByteArray &idStateKey,
                                                               int kind)
{
    return sentEvent(message, idStateKey, kind);
}

ZemvoSecureRoomMgr::ZemvoSecureRoomMgr(ZemvoTombstoneList::Clock clock, QObject *parent)
    : ZemvoMsgSubscriber(parent)
    , m_tombstones(std::move(clock))
{
    // Qt needs the type registered under its full name before a FileVaultInfo can travel as an
    // argument of a queued signal.
    qRegisterMetaType<FileVaultInfo>("ZemvoCore::FileVaultInfo");
    qCDebug(lcControl) << "SECURE ROOM MANAGER: Started.";
}

ZemvoSecureRoomMgr::~ZemvoSecureRoomMgr()
{
    qCDebug(lcControl) << "SECURE ROOM MANAGER: Shutdown.";
}

// The message service that sends for this manager also reports the
// login-time download; its signals are reached by name, as this library
// sits below it.
void ZemvoSecureRoomMgr::connectServices()
{
    // The sender's interface type need not be a QObject, so the cast finds out at run time. It
    // also yields null when no sender is set, and then nothing is connected, so the sender has to
    // be in place before this is called.
    auto *service = dynamic_cast<QObject *>(messageSender());
    if (!service)
        return;
    // String-based connections are checked only at run time: after renaming a signal or slot the
    // code still compiles, but the connection fails with a warning.
    connect(service, SIGNAL(signalDownloadAtLoginStart()), this, SLOT(enableQueuedRecoveryRequests()));
    connect(service, SIGNAL(signalDownloadAtLoginEnd(double)), this, SLOT(processQueuedRecoveryRequests()));
}

bool ZemvoSecureRoomMgr::handlesMessageType(int convoKind, int messageType, bool)
{
    const bool roomOrGroup = convoKind == Room || convoKind == Group;
    // Both tests are ranges, so they depend on the numeric order of the MsgType_Ctrl values. A new
    // type numbered inside either range is accepted without a change here, while one that falls
    // between HistoryResponse and DeleteMessage is refused.
    const bool control = (messageType >= T::MsgType_Ctrl_CreateRoom && messageType <= T::MsgType_Ctrl_HistoryResponse)
                         || (messageType >= T::MsgType_Ctrl_DeleteMessage
                             && messageType <= T::MsgType_Ctrl_ModifyPrivateProperty);
    return roomOrGroup && control;
}

QString ZemvoSecureRoomMgr::controlDisplayText(ZemvoUser *sender, ZemvoControlMessage *message)
{
    return ZemvoControlMessageFactory::controlDisplayText(sender, message);
}

// Returns false only when no control object can be built from the body. A null message or one of
// another class returns true, since there is nothing here to do for it.
bool ZemvoSecureRoomMgr::processControlMessage(ZemvoMessage *message)
{
    if (!message || categoryOf(message) != MsgClass_Control)
        return true;
    // The control object lives only for this call. Handlers get a raw pointer to it and must copy
    // whatever they want to keep.
    std::unique_ptr<ZemvoControlMessage> control(
        ZemvoControlMessageFactory::controlMessageFromBody(message->getBody(), message->vGroupID));
    if (!control) {
        qCDebug(lcControl) << "ALLOCATION FAILURE: Failed to create control message, aborting processing.";
        return false;
    }
    ZemvoUser *sender = message->getSenderUser();
    // A download in this mode brings a room's state messages for keeping
    // only: they are not applied again.
    if (message->commitSyncMode == ModeStateOnly) {
        const int kind = control->ctlMsgType;
        // Only the four state kinds are flagged to be kept. A room deletion gets its display text
        // below but not the flag.
        if (isRoomStateKind(kind)) {
            message->skipCleanup = true;
            message->setModified(true);
        }
        if (isRoomStateKind(kind) || kind == ZemvoControlMessage::CtlDeleteRoom)
            storeDisplayText(message, control.get(), sender, false);
        return true;
    }
    applyReceived(message, control.get(), sender);
    return true;
}

// Runs the handler for the control's kind. Cases that end in break go on to storeDisplayText,
// those that return leave the row's text alone, and unknown kinds do nothing. The static casts are
// unchecked: they rely on the factory having built the class that belongs to ctlMsgType, so a new
// kind has to be added to both in step.
void ZemvoSecureRoomMgr::applyReceived(ZemvoMessage *message, ZemvoControlMessage *control, ZemvoUser *sender)
{
    const QString &vGroupID = message->vGroupID;
    // Built from the message as it is, so the event names the real sender, whereas sentEvent puts
    // in the self user and this app.
    const auto event = [message, control](const QByteArray &state) {
        return std::make_shared<SyncMsgEvent>(SyncMsgEvent::fromMessage(message, state, control->ctlMsgType));
    };
    switch (control->ctlMsgType) {
    case ZemvoControlMessage::CtlCreateRoom:
        onRecvCreateSecureRoom(sender, vGroupID, static_cast<ZemvoGroupControlCreateSecureRoom *>(control),
                               event(control->identifier));
        break;
    case ZemvoControlMessage::CtlEditRoomMembers:
        onRecvEditSecureRoomMembers(sender, vGroupID, static_cast<ZemvoGroupControlChangeMembers *>(control),
                                    event(control->identifier));
        break;
    case ZemvoControlMessage::CtlLeaveRoom:
        // A received leave carries an empty state ID, and an unknown sender is passed as an empty
        // user ID rather than dereferenced.
        onRecvLeaveSecureRoom(vGroupID, sender ? sender->getUserID() : QString(), event(QByteArray()));
        break;
    case ZemvoControlMessage::CtlEditRoomSettings:
        onRecvEditSecureRoomConfig(sender, vGroupID, static_cast<ZemvoGroupControlChangeRoomConfiguration *>(control),
                                   event(control->identifier));
        break;
    case ZemvoControlMessage::CtlDeleteRoom:
        // The flag is false for a deletion that came in as a message; deleteSecureRoomDone passes
        // true when this device's own request completes.
        onRecvDeleteSecureRoom(vGroupID, false);
        break;
    case ZemvoControlMessage::CtlDeleteMessage: {
        // The handler below is given IDs and not the message, so the row's link to its
        // conversation has to be filled in here.
        if (!message->getConvo() && !vGroupID.isEmpty())
            message->setConvo(getConvoWithVGroupID(vGroupID));
        auto *recall = static_cast<ZemvoGroupControlDeleteMessage *>(control);
        onRecvDeleteMessage(sender, vGroupID, recall->msgID, recall->isRecall);
        return;
    }
    case ZemvoControlMessage::CtlRecoveryRequest:
        queueOrAnswerRecoveryRequest(vGroupID, sender, message->senderAppID);
        return;
    case ZemvoControlMessage::CtlRecoveryResponse:
        onRecvRecoveryResponse(vGroupID, sender, static_cast<ZemvoGroupControlSyncRecoveryRsp *>(control));
        return;
    case ZemvoControlMessage::CtlMessageAttributes:
        onRecvMessageAttributes(sender, vGroupID,
                                static_cast<ZemvoGroupControlMessageAttributes *>(control)->attributes);
        return;
    case ZemvoControlMessage::CtlModifyPrivateProperty:
        onRecvModifyPrivateProperty(sender, vGroupID, static_cast<ZemvoGroupControlModifyPrivateProperty *>(control));
        break;
    default:
        return;
    }
    storeDisplayText(message, control, sender, false);
}

// Counterpart of processControlMessage for the user's own changes, with the same return values.
// The lock is held until applySent is done and is shared with leaveSecureRoomDone and
// deleteSecureRoomDone, so the two ways of applying one change can't overlap. It is recursive, so
// a handler on this thread may take it again.
bool ZemvoSecureRoomMgr::processSentControlMessage(ZemvoMessage *message)
{
    // One-to-one conversations belong to their own manager.
    if (!message || categoryOf(message) != MsgClass_Control || ZemvoBodyContent::isOneToOne(message->vGroupID))
        return true;
    // The row may be the one the send's completion is applying right now.
    const std::lock_guard<std::recursive_mutex> locker(m_sentChangeLock);
    // The factory below reads the control part of the body, so the body is parsed first if that
    // part isn't loaded yet.
    if (message->getBody().content_case() != MessageBody::kControl)
        message->parseBody(false, false);
    std::unique_ptr<ZemvoControlMessage> control(
        ZemvoControlMessageFactory::controlMessageFromBody(message->getBody(), message->vGroupID));
    if (!control) {
        qCDebug(lcControl) << "ALLOCATION FAILURE: Failed to create control message, aborting processing.";
        return false;
    }
    applySent(message, control.get());
    return true;
}

// The user's own change, as the server accepted it: the same handlers as a
// received one, with events that keep the state id (leaves included).
void ZemvoSecureRoomMgr::applySent(ZemvoMessage *message, ZemvoControlMessage *control)
{
    ZemvoUser *self = getSelfUser();
    const QString &vGroupID = message->vGroupID;
    const auto event = [message, control] { return sentEvent(message, control->identifier, control->ctlMsgType); };
    // The send's completion may have applied this state already.
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    // If the room is already at state A and this control's identifier is A, only the text is
    // written; with identifier B the handler runs. Applying A twice would repeat its changes. An
    // empty identifier never counts as a match, because a room without a state ID would equal it,
    // and a leave goes to its handler whatever its identifier.
    if (isRoomStateKind(control->ctlMsgType) && control->ctlMsgType != ZemvoControlMessage::CtlLeaveRoom && convo && !control->identifier.isEmpty()
        && convo->currentRoomStateId() == control->identifier) {
        storeDisplayText(message, control, self, true);
        return;
    }
    switch (control->ctlMsgType) {
    case ZemvoControlMessage::CtlCreateRoom:
        onRecvCreateSecureRoom(self, vGroupID, static_cast<ZemvoGroupControlCreateSecureRoom *>(control), event());
        break;
    case ZemvoControlMessage::CtlEditRoomMembers:
        onRecvEditSecureRoomMembers(self, vGroupID, static_cast<ZemvoGroupControlChangeMembers *>(control), event());
        break;
    case ZemvoControlMessage::CtlLeaveRoom:
        onRecvLeaveSecureRoom(vGroupID, self ? self->getUserID() : QString(), event());
        break;
    case ZemvoControlMessage::CtlEditRoomSettings:
        onRecvEditSecureRoomConfig(self, vGroupID, static_cast<ZemvoGroupControlChangeRoomConfiguration *>(control),
                                   event());
        break;
    case ZemvoControlMessage::CtlDeleteRoom:
        onRecvDeleteSecureRoom(vGroupID, false);
        break;
    case ZemvoControlMessage::CtlDeleteMessage: {
        auto *recall = static_cast<ZemvoGroupControlDeleteMessage *>(control);
        onRecvDeleteMessage(self, vGroupID, recall->msgID, recall->isRecall);
        return;
    }
    case ZemvoControlMessage::CtlMessageAttributes:
        onRecvMessageAttributes(self, vGroupID, static_cast<ZemvoGroupControlMessageAttributes *>(control)->attributes);
        return;
    case ZemvoControlMessage::CtlModifyPrivateProperty:
        onRecvModifyPrivateProperty(self, vGroupID, static_cast<ZemvoGroupControlModifyPrivateProperty *>(control));
        return;
    // Recovery requests and responses also end here: the user's own change nothing on this side.
    default:
        return;
    }
    storeDisplayText(message, control, self, true);
}

// One's own message from another device is stored as it was received, so
// its text goes on the row itself like any other's.
void ZemvoSecureRoomMgr::storeDisplayText(ZemvoMessage *message, ZemvoControlMessage *control, ZemvoUser *sender,
                                          bool)
{
    // The handler has run by now, so a row that it deleted is seen here and gets no new text.
    if (message->isDeleted())
        return;
    message->setBodyText(controlDisplayText(sender, control), true, true);
}

// Emits signalError with a headline for the operation and a detail text. A nonzero apiCode wins
// over the status. Status 1 means that text is shown as given, which is how local checks report
// their own message. Otherwise the status is spelled out: apiCode 0 with status 7 gives its string
// followed by "Status Code: (7)". An unknown operation emits nothing.
void ZemvoSecureRoomMgr::reportRoomError(int operation, bool isRoom, int apiCode, int status, const QString &text)
{
    const char *headline = nullptr;
    switch (operation) {
    // QT_TR_NOOP only marks the string for the translation tools, which can't see through the
    // variable passed to tr below; the lookup itself happens there.
    case OpEditSettings: headline = QT_TR_NOOP("Failed to edit %1 settings."); break;
    case OpEditMembers: headline = QT_TR_NOOP("Failed to edit members for %1."); break;
    case OpCreate: headline = QT_TR_NOOP("Failed to create %1."); break;
    case OpDelete: headline = QT_TR_NOOP("Failed to delete %1."); break;
    case OpLeave: headline = QT_TR_NOOP("Failed to leave %1."); break;
    default: return;
    }
    const QString errorMsg = tr(headline).arg(isRoom ? tr("room") : tr("group"));
    QString detail;
    if (apiCode != 0)
        detail = tr("%1\nApi Code: (%2)").arg(ZemvoAPICodeStrings::stringForCode(apiCode, QString())).arg(apiCode);
    else if (status == 1)
        detail = text;
    else
        detail = tr("%1\nStatus Code: (%2)").arg(ZemvoStatusStrings::stringForStatus(status)).arg(status);
    emit signalError(errorMsg, detail);
}

// ---- tombstones ----

void ZemvoSecureRoomMgr::addConvoToTombstone(const QString &vGroupID)
{
    m_tombstones.add(vGroupID);
}

bool ZemvoSecureRoomMgr::isTombstoned(const QString &vGroupID) const
{
    return m_tombstones.isTombstoned(vGroupID);
}

void ZemvoSecureRoomMgr::removeConvoFromTombstone(const QString &vGroupID)
{
    m_tombstones.remove(vGroupID);
}

bool ZemvoSecureRoomMgr::loadTombstones()
{
    return m_tombstones.load();
}

void ZemvoSecureRoomMgr::clearTombstones()
{
    m_tombstones.clear();
    // Guards m_recoveryAsked only; the tombstones are cleared before it is taken.
    QMutexLocker locker(&m_recoveryLock);
    m_recoveryAsked.clear();
}

// ---- shared operations ----

void ZemvoSecureRoomMgr::applyRoomSettings(ZemvoConvo *convo, const QStringList &moderatorHashes,
                                           const QList<std::shared_ptr<RoomMemberEntry>> &members, int ttl,
                                           const QString &title, const QString &description, bool announce, int bor,
                                           bool notifyMe)
{
    if (!convo)
        return;
    convo->setVGroupTag(title);
    // A negative ttl leaves the present time untouched, while 0 is applied. Without the test, -1
    // would turn into 4294967295 in the cast.
    if (ttl >= 0)
        convo->setDestructTime(quint32(ttl));
    if (convo->bor != bor) {
        convo->bor = bor;
        convo->setModified(true);
        convo->saveAndNotifyChanged();
    }
    // Assigned as a plain field, so the conversation is marked modified by hand before it is
    // saved.
    convo->roomPurpose = description;
    convo->setModified(true);
    convo->saveAndNotifyChanged();
    convo->setNotifyMe(notifyMe);
    applyMemberEntries(convo, members);
    // Adds to the moderators already there and skips hashes with no known user;
    // setModeratorsFromHashes hands over a whole list instead.
    for (const QString &hash : moderatorHashes) {
        if (ZemvoUser *user = getUserWithServerIDHash(hash))
            convo->addModerator(user, true);
    }
    convo->Save();
    // Comes after the save, with the flag set before the signal, so a directly connected slot
    // finds the room stored and marked as new.
    if (announce) {
        convo->roomJustCreated = true;
        emit signalRoomCreated(convo->vGroupID);
    }
}

// Adds the users behind the hashes and returns true only if a blocked sender tried to add the self
// user. The self user is never put in the member list here; being added only lifts the room's
// tombstone.
bool ZemvoSecureRoomMgr::addRoomMembers(ZemvoConvo *convo, ZemvoUser *sender, const QStringList &hashes)
{
    bool blockedAddedSelf = false;
    if (!convo)
        return false;
    ZemvoUser *self = getSelfUser();
    for (const QString &hash : hashes) {
        ZemvoUser *user = getUserWithServerIDHash(hash);
        // Unknown users and present members are skipped, so a repeated hash does no harm. If the
        // list already holds the self user, the steps for self below are skipped too.
        if (!user || convo->hasMember(user))
            continue;
        qCDebug(lcControl).noquote() << "ROOM MEMBER ADDED   : " + ZemvoLogger::redacted(user->getUserID());
        const bool isSelf = self && user->getUserID() == self->getUserID();
        if (!isSelf) {
            convo->addMember(user);
            continue;
        }
        EnvironmentMgr *environment = EnvironmentMgr::instance();
        if (environment && environment->blockedUserSupported() && sender && sender->isBlocked) {
            qCDebug(lcControl) << "ROOM MEMBER ADDED : blocked user attempted to add self.";
            blockedAddedSelf = true;
        }
        removeConvoFromTombstone(convo->vGroupID);
    }
    return blockedAddedSelf;
}

// Applies each entry whose user is known and returns false if one was not, or if there is no
// conversation. With three entries and one unknown user, two are applied and the result is false;
// an empty list gives true.
bool ZemvoSecureRoomMgr::applyMemberEntries(ZemvoConvo *convo, const QList<std::shared_ptr<RoomMemberEntry>> &entries)
{
    if (!convo)
        return false;
    bool allKnown = true;
    ZemvoUser *self = getSelfUser();
    for (const std::shared_ptr<RoomMemberEntry> &entry : entries) {
        ZemvoUser *user = getUserWithUserID(entry->userID);
        if (!user) {
            allKnown = false;
            continue;
        }
        // The self user is not added as a member, but the signing key below is recorded for self
        // as well.
        if (user != self)
            convo->addMember(user);
        convo->updateMemberSigningKeyForHash(user->getServerIDHash(), entry->signingKey);
    }
    return allKnown;
}

void ZemvoSecureRoomMgr::startConvoBackup()
{
    // Set even when there is no sender to queue the backup, so the need for one stays on record.
    ZemvoConvo::convoBackupNeeded = true;
    if (ZemvoMessageSender *sender = messageSender())
        sender->queueConvoBackup();
}

// Unknown hashes are dropped. If none is known, setModerators gets an empty list.
void ZemvoSecureRoomMgr::setModeratorsFromHashes(ZemvoConvo *convo, const QStringList &hashes)
{
    QList<ZemvoUser *> users;
    for (const QString &hash : hashes) {
        if (ZemvoUser *user = getUserWithServerIDHash(hash))
            users.append(user);
    }
    convo->setModerators(users);
}

// Both pointers must be valid. The signing key goes together with the membership, so none stays
// behind for a removed user.
void ZemvoSecureRoomMgr::removeMember(ZemvoConvo *convo, ZemvoUser *user)
{
    convo->removeMemberSigningKeyEntry(user);
    convo->removeUser(user);
}

void ZemvoSecureRoomMgr::deleteConversation(ZemvoConvo *convo, int reason, bool isLocal)
{
    convo->setNotify(true);
    deleteConvoEverywhere(convo, reason, isLocal);
}

// Takes over the context: on success the completion slot deletes it, on refusal this method does,
// so callers must not touch it afterwards. Returns false, without calling done itself, if there is
// no sender or the sender refuses.
bool ZemvoSecureRoomMgr::send(ZemvoSendContext *context, void (ZemvoSecureRoomMgr::*done)(ZemvoSendContext *))
{
    // Connected before sending so that a quick completion isn't missed. Being queued, the slot
    // runs from the event loop of this manager's thread.
    connect(context, &ZemvoSendContext::signalRequestCompleted, this,
            done ? done : &ZemvoSecureRoomMgr::finishUnwatchedSend, Qt::QueuedConnection);
    ZemvoOutbox *outbox = context->outbox();
    if (messageSender() && messageSender()->sendControlMessage(context)) {
        // The context is deleted on this thread, never before this returns.
        if (!done)
            releaseUnlistedOutboxWith(context, outbox);
        return true;
    }
    // The context goes last, because releaseUnlistedOutbox still reads the row from it. The
    // destroyed hook isn't installed on this path, so the row is released once.
    failRefusedSend(context);
    releaseUnlistedOutbox(context);
    context->deleteLater();
    return false;
}

void ZemvoSecureRoomMgr::finishUnwatchedSend(ZemvoSendContext *context)
{
    // Deleting the context is enough: its destroyed signal releases the unlisted row.
    context->deleteLater();
}

// Recovery traffic is never stored and its row joins no conversation's
// list, so nobody else would release it.
void ZemvoSecureRoomMgr::releaseUnlistedOutbox(ZemvoSendContext *context)
{
    ZemvoOutbox *outbox = context->outbox();
    if (!outbox || outbox->convoLink())
        return;
    outbox->deleteMessage(true);
    ZemvoDBObject::deferredDelete(outbox);
}

// An unwatched send's unlisted row goes with its context, however the
// context ends: completed, refused, or released uncompleted with the push
// channel's pending uploads at sign-out (which no completion follows).
void ZemvoSecureRoomMgr::releaseUnlistedOutboxWith(ZemvoSendContext *context, ZemvoOutbox *outbox)
{
    if (!outbox || outbox->convoLink())
        return;
    // The lambda captures the row and not the context, since destroyed is emitted from the QObject
    // destructor, when the derived part of the context is already gone. With no receiver given, it
    // runs directly on the thread that destroys the context.
    connect(context, &QObject::destroyed, [outbox] {
        outbox->deleteMessage(true);
        ZemvoDBObject::deferredDelete(outbox);
    });
}

// ---- leaving and deleting ----

void ZemvoSecureRoomMgr::leaveRoomStart(const QString &vGroupID)
{
    leaveSecureRoomStart(vGroupID);
}

void ZemvoSecureRoomMgr::deleteRoomStart(const QString &vGroupID)
{
    deleteSecureRoomStart(vGroupID);
}

void ZemvoSecureRoomMgr::leaveSecureRoomStart(QString vgroupID)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    if (!convo) {
        // There is no conversation to ask for its type, so the ID's first letter chooses the
        // wording: "S" gives "Failed to leave room.", any other "Failed to leave group.".
        reportRoomError(OpLeave, vgroupID.startsWith(QLatin1Char('S')), 0, 1,
                        tr("No secure room found with vGroupID: %1").arg(vgroupID));
        return;
    }
    const QList<ZemvoUser *> moderators = convo->membership().moderatorSnapshot();
    // Stops only when the list holds exactly one moderator and that is the self user. With two
    // moderators, or one who is somebody else, the leave goes ahead. This ends with a log line and
    // no error signal.
    if (moderators.size() == 1 && moderators.first() == getSelfUser()) {
        qCDebug(lcControl) << "Can't leave room if user is the only moderator";
        return;
    }
    qCDebug(lcControl).noquote() << "LEAVE SECURE ROOM: Start\nROOM VGROUP-ID : " + convo->vGroupID;
    const QByteArray body = ZemvoGroupControlLeaveRoom().serialize();
    if (body.isEmpty())
        return;
    auto *context = new ZemvoSendContext(T::MsgType_Ctrl_LeaveRoom, convo, body, QString(), nullptr, {}, false);
    // The completion runs later, when the conversation may be gone, so it gets the ID and looks
    // the conversation up again.
    context->setArgument(ArgVGroupID, vgroupID);
    send(context, &ZemvoSecureRoomMgr::leaveSecureRoomDone);
}

void ZemvoSecureRoomMgr::leaveSecureRoomDone(ZemvoSendContext *context)
{
    const QString vgroupID = context->getArgument(ArgVGroupID).toString();
    if (!sendFailed(context)) {
        const std::lock_guard<std::recursive_mutex> locker(m_sentChangeLock);
        // Tombstoned only once the leave went out: a failed one keeps the
        // room and its messages.
        addConvoToTombstone(vgroupID);
        // The conversation may have been removed already; the tombstone is set either way, the
        // deletion and backup only if it is still there.
        if (ZemvoConvo *convo = getConvoWithVGroupID(vgroupID)) {
            deleteConversation(convo, ZemvoConvo::LeftRoom, true);
            startConvoBackup();
        }
        qCDebug(lcControl) << "LEAVE SECURE ROOM: Done";
    } else {
        reportRoomError(OpLeave, vgroupID.startsWith(QLatin1Char('S')), context->apiStatus, context->result,
                        context->resultText);
    }
    // Reached after success and failure alike, because send leaves a watched context to its
    // completion method.
    context->deleteLater();
}

// An unknown ID ends quietly here, while leaveSecureRoomStart reports an error for it.
void ZemvoSecureRoomMgr::deleteSecureRoomStart(QString vGroupID)
{
    if (ZemvoConvo *convo = getConvoWithVGroupID(vGroupID))
        deleteSecureRoomStart(convo);
}

void ZemvoSecureRoomMgr::deleteSecureRoomStart(ZemvoConvo *convo)
{
    if (!convo)
        return;
    qCDebug(lcControl) << "DELETE SECURE ROOM: Start";
    const bool room = convo->convoType == ZemvoConvo::Room;
    // Checked before anything is sent. Status 1 makes reportRoomError show this text as it stands.
    if (!convo->masterOfRoom) {
        reportRoomError(OpDelete, room, 0, 1, tr("You are not a room moderator of this secure room."));
        return;
    }
    const QByteArray body = ZemvoGroupControlDeleteSecureRoom(convo).serialize();
    if (body.isEmpty())
        return;
    auto *context = new ZemvoSendContext(T::MsgType_Ctrl_DeleteRoom, convo, body, QString(), nullptr, {}, false);
    context->setArgument(ArgVGroupID, convo->vGroupID);
    send(context, &ZemvoSecureRoomMgr::deleteSecureRoomDone);
}

void ZemvoSecureRoomMgr::deleteSecureRoomDone(ZemvoSendContext *context)
{
    const QString vGroupID = context->getArgument(ArgVGroupID).toString();
    if (!sendFailed(context)) {
        const std::lock_guard<std::recursive_mutex> locker(m_sentChangeLock);
        // The room is removed locally only now that the request has succeeded, through the handler
        // that received deletions use; a failed request leaves it in place.
        onRecvDeleteSecureRoom(vGroupID, true);
        qCDebug(lcControl) << "DELETE SECURE ROOM: Done";
    } else {
        reportRoomError(OpDelete, vGroupID.startsWith(QLatin1Char('S')), context->apiStatus, context->result,
                        context->resultText);
    }
    context->deleteLater();
}

} // namespace ZemvoCore
