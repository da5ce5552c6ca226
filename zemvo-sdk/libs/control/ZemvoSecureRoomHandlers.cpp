// The secure room manager's handlers of received room changes: create,
// settings and member changes, leave, delete and the pinned property, with
// the member sync they share. They run on the commit thread (and on the
// push-channel thread for the user's own confirmed changes).
#include "ZemvoSecureRoomMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoControlLog.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoLogger.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

namespace ZemvoCore {

namespace {

using Create = ZemvoGroupControlCreateSecureRoom;

// Without an environment the feature counts as off, so isBlockedSender then answers false for
// everyone.
bool blockedUsersSupported()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment && environment->blockedUserSupported();
}

// A null sender counts as not blocked, so callers may pass on a sender they could not resolve. The
// block flag has no effect while the feature is off.
bool isBlockedSender(ZemvoUser *sender)
{
    return blockedUsersSupported() && sender && sender->isBlocked;
}

// Compares user IDs as well as pointers, so that a second object for the same user is still
// recognised. With either side null the answer is false, also when both are.
bool isSelf(ZemvoUser *user)
{
    ZemvoUser *self = getSelfUser();
    return user && self && (user == self || user->getUserID() == self->getUserID());
}

// In the handlers below, a conversation of another type is treated like one that already holds its
// state. The pointer must not be null.
bool isRoomOrGroup(ZemvoConvo *convo)
{
    return convo->convoType == ZemvoConvo::Room || convo->convoType == ZemvoConvo::Group;
}

// Name, purpose and moderators go through the redaction; expiry, burn-on-read and the room ID are
// written as they are. The width lines up the colons: at 16 the 15 letters of ROOM MODERATORS get
// one space. A longer label is not cut.
QString stateLines(const Create *m, int width)
{
    const auto line = [width](const char *label) { return QStringLiteral("\n") + QString::fromLatin1(label).leftJustified(width) + QStringLiteral(": "); };
    return line("ROOM NAME") + ZemvoLogger::redacted(m->title) + line("ROOM PURPOSE") + ZemvoLogger::redacted(m->description)
           + line("ROOM MODERATORS") + ZemvoLogger::redacted(m->moderators.join(QStringLiteral(", ")))
           + line("ROOM TTL") + QString::number(m->ttl) + line("ROOM BOR") + QString::number(m->bor)
           + line("ROOM VGROUP-ID") + m->vGroupID;
}

// Writes a line just when the sync manager knows the event's message ID, and changes nothing in
// the conversation.
void logRecoveredEvent(ZemvoConvo *convo, const SyncMsgEvent &event)
{
    if (!convo->syncMgr.hasEventWithMsgID(event.msgID))
        return;
    qCInfo(lcControl).noquote() << "RECOVERY: Received control message for recovery request"
                                       "\nROOM NAME (hash)            : "
                                       + convo->getVGroupTagHash() + "\nROOM VGROUP-ID              : " + convo->vGroupID
                                       + "\nROOM MSG ID                 : " + event.msgID;
}

} // namespace

// Applies a received create to a conversation that must already exist; without one it does
// nothing. The event is recorded even if the sender is blocked, and the leave comes after that.
void ZemvoSecureRoomMgr::onRecvCreateSecureRoom(ZemvoUser *sender, const QString &vGroupID, Create *message,
                                               std::shared_ptr<SyncMsgEvent> event)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo || !message)
        return;
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvCreateSecureRoom:" + stateLines(message, 16);
    applyRoomSettings(convo, message->moderators, message->members, message->ttl, message->title,
                      message->description, false, message->bor, false);
    // No parent is checked here, unlike in the edit handlers, as a create starts the chain of
    // states. Its identifier becomes the current state that the next edit should name as its
    // parent. An empty one leaves the stored ID as it is.
    if (!message->identifier.isEmpty())
        convo->setCurrentRoomStateId(message->identifier);
    logRecoveredEvent(convo, *event);
    convo->addNonAuthoritativeCtlMessageEvent(event);
    // Stores the keys with the conversation, where roomMemberEntries looks first when this user
    // later edits the room.
    for (const std::shared_ptr<RoomMemberEntry> &member : message->members)
        convo->updateMemberSigningKeyForHash(member->serverIDHash, member->signingKey);
    // The room is about to be left, so no backup is started on this path.
    if (isBlockedSender(sender)) {
        leaveBlockedRoom(vGroupID);
        return;
    }
    startConvoBackup();
}

// Applies a received settings change in one of two ways. A conversation that already has sync
// events takes the flagged fields; a room or group without them takes the message as its full
// state. Both ways then move to the new state ID.
void ZemvoSecureRoomMgr::onRecvEditSecureRoomConfig(ZemvoUser *sender, const QString &vGroupID,
                                                   ZemvoGroupControlChangeRoomConfiguration *message,
                                                   std::shared_ptr<SyncMsgEvent> event)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo || !message)
        return;
    // A mismatch is signalled, and the change is applied all the same.
    if (!convo->verifyRoomStateParent(Create::CtlEditRoomSettings, false, message->parent, message->identifier))
        emit signalStateKeyMismatch(false);
    if (!isRoomOrGroup(convo) || convo->hasRoomSyncEvents()) {
        if (!applySettingsDelta(convo, sender, message))
            return; // the user was taken out: the room is gone
    } else {
        qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvEditSecureRoomConfig: Full Room Refresh/Create."
                                            + stateLines(message, 16);
        // The false keeps the present vault when the message brings none. A settings change may be
        // about something else entirely.
        applyFullRoomState(convo, message, false);
        applyMemberEntries(convo, message->members);
        convo->Save();
        startConvoBackup();
    }
    // Set after the parent check above, which compares against the old state, and after the change
    // has been applied.
    if (!message->identifier.isEmpty())
        convo->setCurrentRoomStateId(message->identifier);
    ZemvoConvo::convoBackupNeeded = true;
    logRecoveredEvent(convo, *event);
    convo->addNonAuthoritativeCtlMessageEvent(event);
}

// A synced room takes only what the change names, after its members.
bool ZemvoSecureRoomMgr::applySettingsDelta(ZemvoConvo *convo, ZemvoUser *sender,
                                            ZemvoGroupControlChangeRoomConfiguration *message)
{
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::on RecvEditSecureRoomConfig: Editing EXISTING room"
                                        "\nORIG ROOM NAME       : "
                                        + ZemvoLogger::redacted(convo->getVGroupTag())
                                        + "\nORIG ROOM MODERATORS : "
                                        + ZemvoLogger::redacted(convo->getModeratorHashes().join(", "))
                                        + "\nORIG ROOM TTL        : " + QString::number(convo->destructTime)
                                        + "\nORIG ROOM BOR        : " + QString::number(convo->bor)
                                        + "\nORIG ROOM VGROUP-ID  : " + convo->vGroupID;
    // Members come first: if the user is no longer among them, the conversation is deleted and
    // must not be given settings. The added and deleted lists are empty, so membership follows
    // from the entries alone.
    if (syncRoomMembers(convo, sender, message->members, {}, {}, false) == SyncSelfRemoved)
        return false;
    // The message carries values for unchanged fields too, so the flags decide what is taken.
    // Applying the fields without them could overwrite newer local values.
    const int flags = message->changeFlags;
    if (flags & Create::ChangeModerators) {
        qCDebug(lcControl).noquote() << "ROOM MODERATORS DELTA  : " + message->moderators.join(", ");
        setModeratorsFromHashes(convo, message->moderators);
    }
    // An expiry below the minimum is ignored and the old one stays. The minimum is cast to int so
    // that a negative value compares as negative and not as a huge unsigned number.
    if ((flags & Create::ChangeTtl) && message->ttl >= int(ZemvoConvo::minimumDestructTime)) {
        qCDebug(lcControl).noquote() << "ROOM TTL DELTA      : " + QString::number(message->ttl);
        convo->setDestructTime(quint32(message->ttl));
    }
    if ((flags & Create::ChangeBor) && convo->bor != message->bor) {
        qCDebug(lcControl).noquote() << "ROOM BOR DELTA      : " + QString::number(message->bor);
        convo->bor = message->bor;
        convo->setModified(true);
        convo->Save();
    }
    if (flags & Create::ChangeTitle) {
        qCDebug(lcControl).noquote() << "ROOM NAME DELTA     : " + ZemvoLogger::redacted(message->title);
        convo->setVGroupTag(message->title);
    }
    if (flags & Create::ChangeDescription) {
        qCDebug(lcControl).noquote() << "ROOM PURPOSE DELTA  : " + ZemvoLogger::redacted(message->description);
        convo->roomPurpose = message->description;
        convo->setModified(true);
        convo->Save();
    }
    if (flags & Create::ChangeMeetingInfo)
        qCDebug(lcControl) << "Unhandled message: ROOM MEETING DELTA";
    // Needs the flag and a vault in the message; a flag alone leaves the present vault in place.
    if ((flags & Create::ChangeFileVault) && message->fileVaultInfo.present) {
        qCDebug(lcControl).noquote() << "ROOM FILE VAULT INFO DELTA  : Guid = " + message->fileVaultInfo.guid
                                            + ", Domain = " + message->fileVaultInfo.domain;
        applyVault(convo, message->fileVaultInfo);
    }
    convo->saveAndNotifyChanged();
    return true;
}

// Name, expiry, burn-on-read, purpose, vault and moderators as the state
// has them (a room that holds no state yet takes it whole).
void ZemvoSecureRoomMgr::applyFullRoomState(ZemvoConvo *convo, Create *message, bool vaultAlways)
{
    convo->setVGroupTag(message->title);
    // A negative expiry is skipped, as the cast would turn -1 into 4294967295. Values from 0 up
    // are taken, without the minimum that applySettingsDelta asks for.
    if (message->ttl >= 0)
        convo->setDestructTime(quint32(message->ttl));
    if (convo->bor != message->bor) {
        convo->bor = message->bor;
        convo->setModified(true);
    }
    convo->roomPurpose = message->description;
    convo->setModified(true);
    // Member changes pass true and take the vault as the message has it, even if it is marked as
    // not present. Settings changes pass false and replace it just when one is present.
    if (vaultAlways || message->fileVaultInfo.present)
        applyVault(convo, message->fileVaultInfo);
    setModeratorsFromHashes(convo, message->moderators);
    convo->Save();
}

// Applies a received member change. A room or group without state takes the settings from the
// message first, then syncRoomMembers sets the membership in either case. State ID, event and
// guard follow if the user is still in.
void ZemvoSecureRoomMgr::onRecvEditSecureRoomMembers(ZemvoUser *sender, const QString &vGroupID,
                                                    ZemvoGroupControlChangeMembers *message,
                                                    std::shared_ptr<SyncMsgEvent> event)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo || !message)
        return;
    if (!convo->verifyRoomStateParent(Create::CtlEditRoomMembers, false, message->parent, message->identifier))
        emit signalStateKeyMismatch(false);
    // Worked out once, before anything is applied, because the group step further down must go by
    // how the room stood when the message arrived.
    const bool existing = !isRoomOrGroup(convo) || convo->hasRoomSyncEvents();
    if (!existing)
        applyFullRoomState(convo, message, true);
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvEditSecureRoomMembers: "
                                        + QString(existing ? "Editing EXISTING room." : "Full Room Refresh/Create.")
                                        + stateLines(message, 19);
    const int result = syncRoomMembers(convo, sender, message->members, message->addedMembers,
                                       message->deletedMembers, false);
    // syncRoomMembers has deleted the conversation by now, so the steps below must not touch it.
    if (result == SyncSelfRemoved)
        return;
    // In a group everybody is a moderator, so the list is rebuilt after a change of members. With
    // members A and B it becomes A, B and the user, who is appended because the membership does
    // not count them.
    if (existing && convo->convoType == ZemvoConvo::Group) {
        QList<ZemvoUser *> everyone = convo->membership().memberSnapshot();
        if (ZemvoUser *self = getSelfUser())
            everyone.append(self);
        convo->setModerators(everyone);
    }
    if (!message->identifier.isEmpty())
        convo->setCurrentRoomStateId(message->identifier);
    startConvoBackup();
    logRecoveredEvent(convo, *event);
    convo->addNonAuthoritativeCtlMessageEvent(event);
    // Comes after the sync, since the security level depends on who is in the room.
    refreshGuard(convo);
    // The sync just reports this case. Leaving here, at the end, means that the state ID and the
    // event are recorded before the leave is queued.
    if (result == SyncBlockedAddedSelf)
        leaveBlockedRoom(vGroupID);
}

// Brings the membership into line with a change and tells the caller how the user came out of it.
// For a received change the entries are the full list: with members A and B and entries naming B,
// C and the user, C is added and A removed. For a local change just the added and deleted lists
// count. SyncSelfRemoved is set last and so wins over SyncBlockedAddedSelf.
int ZemvoSecureRoomMgr::syncRoomMembers(ZemvoConvo *convo, ZemvoUser *sender,
                                        const QList<std::shared_ptr<RoomMemberEntry>> &entries,
                                        const QStringList &added, const QStringList &deleted, bool isLocal)
{
    // Listeners are still told about the added hashes, with a null conversation.
    if (!convo) {
        emit signalExistingConvoChanged(nullptr, added, isLocal);
        return SyncNormal;
    }
    int result = SyncNormal;
    QList<ZemvoUser *> current;
    if (isLocal) {
        if (addRoomMembers(convo, sender, added))
            result = SyncBlockedAddedSelf;
    } else {
        for (const std::shared_ptr<RoomMemberEntry> &entry : entries) {
            ZemvoUser *user = getUserWithUserID(entry->userID);
            if (!user) {
                qCDebug(lcControl).noquote()
                    << "SYNC CURRENT USERS (add sync): Look up failed for user in received room message, uname = "
                           + ZemvoLogger::redacted(entry->userID);
                continue;
            }
            // The user is not added to the members, in keeping with a membership that leaves them
            // out. Their entry matters for the blocked check and the tombstone.
            if (!isSelf(user) && !convo->hasMember(user)) {
                qCDebug(lcControl).noquote() << "SYNC CURRENT MEMBERS ADDED: " + ZemvoLogger::redacted(user->getUserID());
                convo->addMember(user);
            } else if (isSelf(user) && !convo->hasMember(user) && isBlockedSender(sender)) {
                qCDebug(lcControl) << "SYNC CURRENT MEMBERS ADDED: blocked user attempted to add self.";
                result = SyncBlockedAddedSelf;
            }
            // Being named in a received list means the user is in the room, so a tombstone from an
            // earlier deletion has to go.
            if (isSelf(user))
                removeConvoFromTombstone(convo->vGroupID);
            // The user goes in as well. Otherwise the removal pass below would take them for
            // removed if the membership did hold them.
            current.append(user);
        }
        if (!added.isEmpty() && addRoomMembers(convo, sender, added))
            result = SyncBlockedAddedSelf;
    }
    applyMemberEntries(convo, entries);
    if (!isLocal) {
        // Walks a snapshot because removeMember changes the membership during the loop.
        for (ZemvoUser *member : convo->membership().memberSnapshot()) {
            if (!member) {
                qCDebug(lcControl) << "SYNC CURRENT USERS (delete sync): Look up failed for user in received room "
                                      "message.";
                continue;
            }
            if (current.contains(member))
                continue;
            if (isSelf(member)) {
                qCDebug(lcControl) << "SYNC CURRENT MEMBERS DELETED: user removed self from room.";
                // Just noted here. The conversation is still needed for the rest of the loop and
                // for the deleted list, and is deleted at the end.
                result = SyncSelfRemoved;
                continue;
            }
            qCDebug(lcControl).noquote() << "SYNC CURRENT MEMBERS DELETED: " + ZemvoLogger::redacted(member->getUserID());
            removeMember(convo, member);
        }
    }
    // Runs for local and received changes. It is needed beside the pass above because the sender's
    // entries still name the members being removed: with entries A, B, C and C deleted, C survives
    // the first pass and is removed here. A hash without a known user is skipped.
    for (const QString &hash : deleted) {
        ZemvoUser *user = getUserWithServerIDHash(hash);
        if (!user)
            continue;
        if (isSelf(user)) {
            qCDebug(lcControl) << "ROOM MEMBER DELETED : user removed self from room.";
            result = SyncSelfRemoved;
        } else if (convo->hasMember(user)) {
            qCDebug(lcControl).noquote() << "ROOM MEMBER DELETED : " + ZemvoLogger::redacted(user->getUserID());
            removeMember(convo, user);
        }
    }
    // The signal carries a null conversation because the real one has just been deleted. Callers
    // must stop using their pointer when they see this result.
    if (result == SyncSelfRemoved) {
        deleteConversation(convo, ZemvoConvo::RemovedFromRoom, isLocal);
        startConvoBackup();
        emit signalExistingConvoChanged(nullptr, added, isLocal);
        return result;
    }
    emit signalExistingConvoChanged(convo, added, isLocal);
    return result;
}

// Handles a leave by another member or by the user. Another member is taken out of the room, while
// the user's own leave deletes the conversation.
void ZemvoSecureRoomMgr::onRecvLeaveSecureRoom(const QString &vGroupID, const QString &leaverUserID,
                                              std::shared_ptr<SyncMsgEvent> event)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvLeaveSecureRoom:\nROOM NAME          : "
                                        + ZemvoLogger::redacted(convo->getVGroupTag()) + "\nROOM VGROUP-ID     : "
                                        + vGroupID + "\nROOM MEMBER LEFT   : " + ZemvoLogger::redacted(leaverUserID);
    ZemvoUser *self = getSelfUser();
    // Returns before the event is recorded, as the conversation that would hold it is gone.
    if (self && leaverUserID == self->getUserID()) {
        deleteConversation(convo, ZemvoConvo::LeftRoom, false);
        startConvoBackup();
        return;
    }
    if (ZemvoUser *leaver = getUserWithUserID(leaverUserID)) {
        // A leave that arrives twice finds no member the second time and removes nobody.
        if (convo->hasMember(leaver))
            removeMember(convo, leaver);
    }
    convo->addNonAuthoritativeCtlMessageEvent(event);
    convo->saveAndNotifyChanged();
    refreshGuard(convo);
}

// Other members may lower (or raise) the room's lowest security level.
void ZemvoSecureRoomMgr::refreshGuard(ZemvoConvo *convo)
{
    // The list is told just when refresh answers true, so a member change that leaves the guard as
    // it was causes no extra notice.
    if (convo->guard.refresh(true))
        ZemvoConvoList::instance().notifyChangedItem(convo, true);
}

void ZemvoSecureRoomMgr::onRecvDeleteSecureRoom(const QString &vGroupID, bool isLocal)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo)
        return;
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvDeleteSecureRoom:\nROOM NAME          : "
                                        + ZemvoLogger::redacted(convo->getVGroupTag()) + "\nROOM VGROUP-ID     : "
                                        + vGroupID;
    // The tombstone outlives the conversation. syncRoomMembers lifts it when a later received list
    // names the user again.
    addConvoToTombstone(vGroupID);
    deleteConversation(convo, ZemvoConvo::RoomDeleted, isLocal);
    startConvoBackup();
}

void ZemvoSecureRoomMgr::onRecvModifyPrivateProperty(ZemvoUser *sender, const QString &vGroupID,
                                                    ZemvoGroupControlModifyPrivateProperty *message)
{
    // The pin is private to the user, so a message from another member must not change it. A null
    // sender is refused as well.
    if (!isSelf(sender)) {
        qCDebug(lcControl) << "ZemvoSecureRoomMgr::onRecvModifyPrivateProperty: incorrect sender";
        return;
    }
    ZemvoConvo *convo = getConvoWithVGroupID(vGroupID);
    if (!convo || !message || !isRoomOrGroup(convo))
        return;
    qCDebug(lcControl).noquote() << "ZemvoSecureRoomMgr::onRecvModifyPrivateProperty:\nPINNED         : "
                                        + QString(message->pinned ? "true" : "false") + "\nROOM VGROUP-ID : " + vGroupID;
    convo->setNotify(true);
    convo->setPinned(message->pinned);
}

// Saved and announced only when it names another upload.
void ZemvoSecureRoomMgr::applyVault(ZemvoConvo *convo, const FileVaultInfo &info)
{
    // Starts from the stored reference and replaces the four fields, so whatever else the
    // reference holds is kept.
    ZemvoVaultRef ref = convo->vault;
    ref.guid = info.guid;
    ref.domain = info.domain;
    ref.key = info.key;
    ref.fileHash = info.fileHash;
    convo->setFileVault(ref);
}

// A blocked user's room is left as soon as it was applied; the leave is
// sent from the manager's thread.
void ZemvoSecureRoomMgr::leaveBlockedRoom(const QString &vGroupID)
{
    // Queued, so the handler finishes its work on the conversation before the leave begins. The
    // method is found by its name at run time: after a rename this line would still compile, but
    // the call would fail.
    QMetaObject::invokeMethod(this, "leaveSecureRoomStart", Qt::QueuedConnection, Q_ARG(QString, vGroupID));
}

} // namespace ZemvoCore
