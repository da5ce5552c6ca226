// Editing rooms and groups: member changes, settings changes and the
// user's own notify-me, and the private properties (pinning) shared with
// the user's other devices. Only moderators change a room; a member change
// that fails takes the members it added locally out again.
#include "ZemvoSecureRoomMgr.h"

#include "EnvironmentMgr.h"
#include "ZemvoBodyContent.h"
#include "ZemvoComposeCtx.h"
#include "ZemvoControlLog.h"
#include "ZemvoControlMessageFactory.h"
#include "ZemvoConvo.h"
#include "ZemvoGroupControlChangeMembers.h"
#include "ZemvoGroupControlChangeRoomConfiguration.h"
#include "ZemvoGroupControlModifyPrivateProperty.h"
#include "ZemvoLogger.h"
#include "ZemvoOutbox.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <algorithm>

namespace ZemvoCore {

namespace {

using T = ZemvoBodyContent;

// Empty parts are dropped, so "a,,b" gives two hashes and a null string gives none.
// reAddVerifiedMember and removeModeratedMember each pass a null string for the list they don't
// use, and it has to count as zero members rather than as one blank hash.
QStringList splitHashes(const QString &list)
{
    return list.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

FileVaultInfo vaultInfoOf(const ZemvoConvo *convo)
{
    FileVaultInfo info;
    info.guid = convo->vault.guid;
    info.domain = convo->vault.domain;
    info.key = convo->vault.key;
    info.fileHash = convo->vault.fileHash;
    return info;
}

// A vault counts as changed as soon as one of the four fields differs, so a new key or file hash
// under the same guid is still sent as a change.
bool sameVault(const FileVaultInfo &a, const FileVaultInfo &b)
{
    return a.guid == b.guid && a.domain == b.domain && a.key == b.key && a.fileHash == b.fileHash;
}

// Rooms are told from groups by the capital S that starts their ID. This serves error reports
// where no conversation was found or looked up; elsewhere convoType decides. An empty ID counts as
// a group.
bool isRoomID(const QString &vGroupID)
{
    return vGroupID.startsWith(QLatin1Char('S'));
}

} // namespace

// Builds the member list a control message carries: the conversation's members, then the user. The
// signing key stored with the conversation is preferred, and keyedOnly decides what happens to a
// member who has none. Member changes pass false and settings changes pass true.
QList<std::shared_ptr<RoomMemberEntry>> ZemvoSecureRoomMgr::roomMemberEntries(ZemvoConvo *convo, bool keyedOnly)
{
    QList<std::shared_ptr<RoomMemberEntry>> entries;
    for (ZemvoUser *user : convo->membership().memberSnapshot()) {
        QByteArray key;
        if (const auto stored = convo->getMemberSigningKeyEntry(user)) {
            key = stored->signingKey;
        } else if (keyedOnly) {
            continue;
        } else {
            // Without a stored key the user's current one is taken, and it is recorded in the
            // conversation too, so that the message and the conversation agree on the key.
            key = user->signingKey();
            convo->updateMemberSigningKeyForHash(user->getServerIDHash(), key);
        }
        entries.append(std::make_shared<RoomMemberEntry>(RoomMemberEntry{user->getServerIDHash(), user->getUserID(), key}));
    }
    // The user is added separately because the membership does not count them, which is also why
    // the limit check in editSecureRoomStart adds one.
    if (std::shared_ptr<RoomMemberEntry> self = selfMemberEntry())
        entries.append(self);
    return entries;
}

// Takes out the members a failed change had added ahead of the server's answer. Callers pass the
// hashes they really added, not the whole add list, so that people who were in the room before the
// edit stay in it. The conversation is looked up again by ID because the failure may arrive long
// after the edit began.
void ZemvoSecureRoomMgr::rollBackAddedMembers(const QString &vgroupID, const QStringList &hashes)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    // With nothing to undo it returns before the save, so a failed edit that added nobody causes
    // no save and no change notice.
    if (!convo || hashes.isEmpty())
        return;
    for (const QString &hash : hashes) {
        // A user who can't be found, or who has left the room in the meantime, is passed over.
        ZemvoUser *user = getUserWithServerIDHash(hash);
        if (user && convo->hasMember(user)) {
            qCDebug(lcControl).noquote() << "ROOM MEMBER ROLLED BACK : " + ZemvoLogger::redacted(user->getUserID());
            removeMember(convo, user);
        }
    }
    convo->saveAndNotifyChanged();
}

// Starts a change of members, of settings, or of both. With both flags set the member change goes
// first and editSecureRoomDone starts the settings change once it has succeeded. A true result
// means the work was started, not that the server accepted it; later failures are reported through
// reportRoomError.
bool ZemvoSecureRoomMgr::editSecureRoomStart(int roomFunction, QString vgroupID, QString addUsersHash,
                                             QString delUsersHash, int destructionTime, QString roomTitle,
                                             QString roomDescription, QStringList moderatorHashes, int burnOnRead,
                                             bool notifyMe, bool verificationReAdd, FileVaultInfo fvi)
{
    bool result = false;
    if (roomFunction & EditMembers) {
        const QStringList add = splitHashes(addUsersHash);
        const QStringList del = splitHashes(delUsersHash);
        ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
        if (!convo) {
            reportRoomError(OpEditMembers, isRoomID(vgroupID), 0, 1,
                            tr("No secure room found with vGroupID: %1").arg(vgroupID));
        } else {
            qCDebug(lcControl) << "EDIT SECURE ROOM MEMBERS: Start";
            const bool isRoom = convo->convoType == ZemvoConvo::Room;
            const EnvironmentMgr *environment = EnvironmentMgr::instance();
            // The limit falls back to 500 for rooms and groups alike when there is no environment
            // to ask.
            const int limit = !environment ? 500 : isRoom ? environment->maxRoomMembers() : environment->maxGroupMembers();
            // The size after the edit, still without the user. With 10 members, 3 added and 1
            // removed this is 12, and the check below compares 13: a limit of 13 lets the edit
            // through, a limit of 12 refuses it.
            const int count = convo->membership().memberSnapshot().size() - del.size() + add.size();
            if (count + 1 > limit) {
                reportRoomError(OpEditMembers, isRoom, 0, 1,
                                tr("%1 total users, including self, exceeds maximum limit for edited %2. (Limit: %3 "
                                   "users)")
                                    .arg(count + 1)
                                    .arg(isRoom ? tr("room") : tr("group"))
                                    .arg(limit));
                // Returns before the conversation is touched, and so also skips the group settings
                // at the end of the method.
                return false;
            }
            // A change of members alone leaves the settings as they are.
            if (!(roomFunction & EditSettings)) {
                // The caller's values are replaced by the present ones. reAddVerifiedMember and
                // removeModeratedMember pass 0 and false as fillers, and without this the group
                // block at the end would store them as the group's expiry, burn-on-read and
                // notify-me.
                notifyMe = convo->getNotifyMe();
                burnOnRead = convo->bor;
                destructionTime = convo->destructTime;
            }
            convo->setNotifyMe(notifyMe);
            if (!convo->masterOfRoom) {
                reportRoomError(OpEditMembers, isRoom, 0, 1, tr("You are not a room moderator of this secure room."));
                return false;
            }
            // Records whom this call itself added. Each failure path from here on needs it, and it
            // travels with the send for editSecureRoomDone.
            QStringList locallyAdded;
            for (const QString &hash : add) {
                ZemvoUser *user = getUserWithServerIDHash(hash);
                if (!user)
                    continue;
                // One user whose key has changed stops the whole edit. Adding A, B and C with B in
                // this state takes A out again, and C is not reached.
                if (user->Verified == ZemvoUser::StateKeyChanged) {
                    qCDebug(lcControl).noquote()
                        << "editSecureRoomStart: Error: not able to add a user to a room who is verified failed: "
                               + ZemvoLogger::redacted(user->getUserID());
                    rollBackAddedMembers(vgroupID, locallyAdded);
                    reportRoomError(OpEditMembers, isRoom, 0, 1, verificationFailedText(user));
                    return false;
                }
                qCDebug(lcControl).noquote() << "ROOM MEMBER ADDED   : " + ZemvoLogger::redacted(user->getUserID());
                // The membership test keeps people who were already in the room out of
                // locallyAdded; otherwise a failed send would remove them.
                if (!convo->hasMember(user) && convo->addMember(user))
                    locallyAdded.append(hash);
            }
            // A room's message names the moderators stored in the room, whatever the caller
            // passed, which lets removeModeratedMember pass an empty list. A group's message uses
            // the caller's list.
            const QStringList messageModerators = isRoom ? convo->getModeratorHashes() : moderatorHashes;
            ZemvoGroupControlChangeMembers change(add, del, messageModerators, convo->destructTime,
                                                  convo->getVGroupTag(), convo->roomPurpose, burnOnRead, vgroupID,
                                                  verificationReAdd, vaultInfoOf(convo));
            // Built after the local adds, so the new members are in it. Those to be deleted are
            // still in it as well, since this method removes nobody; the receiving sync takes them
            // out by the separate deleted list.
            change.members = roomMemberEntries(convo, false);
            if (!change.isValid()) {
                rollBackAddedMembers(vgroupID, locallyAdded);
                reportRoomError(OpEditMembers, isRoom, 0, 1, tr("Invalid control message"));
            } else {
                // The message names the state it builds on and the state it leads to. Receivers
                // check both with verifyRoomStateParent and then take the identifier as their
                // current state. Both must be set before the message is serialized.
                change.parent = convo->currentRoomStateId();
                change.identifier = convo->computeIdStateKey();
                const QByteArray body = change.serialize();
                if (body.isEmpty()) {
                    rollBackAddedMembers(vgroupID, locallyAdded);
                } else {
                    QStringList sentModerators = moderatorHashes;
                    if (isRoom) {
                        // This list is kept for the settings change that may follow. A removed
                        // member is dropped from it, so that the follow-up does not name as
                        // moderator someone who has just been taken out.
                        for (const QString &hash : del)
                            sentModerators.removeOne(hash);
                    }
                    auto *context =
                        new ZemvoSendContext(T::MsgType_Ctrl_ModifyRoomMembers, convo, body, QString(), nullptr, {}, false);
                    // The answer is handled in editSecureRoomDone, so whatever that method needs
                    // has to travel as arguments of the context.
                    context->setArgument(ArgVGroupID, vgroupID);
                    context->setArgument(ArgRoomFunction, roomFunction);
                    context->setArgument(ArgAddedHashes, add);
                    context->setArgument(ArgDeletedHashes, del);
                    context->setArgument(ArgDisplayText, controlDisplayText(getSelfUser(), &change));
                    context->setArgument(ArgModerators, sentModerators);
                    context->setArgument(ArgLocallyAdded, locallyAdded);
                    // These are stored just when settings were asked for too; editSecureRoomDone
                    // tests the same flag before it reads them.
                    if (roomFunction & EditSettings) {
                        context->setArgument(ArgTtl, destructionTime);
                        context->setArgument(ArgTitle, roomTitle);
                        context->setArgument(ArgDescription, roomDescription);
                        context->setArgument(ArgBor, burnOnRead);
                        context->setArgument(ArgNotifyMe, notifyMe);
                        context->setArgument(ArgFileVault, QVariant::fromValue(fvi));
                    }
                    result = send(context, &ZemvoSecureRoomMgr::editSecureRoomDone);
                    // A send that returns false is undone here. One that starts and fails later is
                    // undone in editSecureRoomDone.
                    if (!result)
                        rollBackAddedMembers(vgroupID, locallyAdded);
                }
            }
        }
    } else if (roomFunction & EditSettings) {
        // Has to run before the group block below. It finds the changes by comparing with the
        // conversation's present expiry and burn-on-read, and would see none if the new values
        // were stored first. It reports its own errors, so the true result says no more than that
        // it was called.
        editSecureRoomConfigStart(vgroupID, destructionTime, roomTitle, roomDescription, moderatorHashes, burnOnRead,
                                  notifyMe, fvi);
        result = true;
    }
    // A group's own settings apply here at once, whatever the sends do.
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    if (convo && convo->convoType == ZemvoConvo::Group) {
        convo->setNotifyMe(notifyMe);
        if (convo->bor != burnOnRead) {
            convo->bor = burnOnRead;
            convo->setModified(true);
            convo->saveAndNotifyChanged();
        }
        // A negative time leaves the expiry alone. Without the test, -1 would turn into 4294967295
        // in the cast. Zero is stored.
        if (destructionTime >= 0)
            convo->setDestructTime(quint32(destructionTime));
    }
    return result;
}

// Receives the outcome of the member change. Success applies the change locally and starts the
// settings change if one was asked for; failure is reported and the early adds are undone.
void ZemvoSecureRoomMgr::editSecureRoomDone(ZemvoSendContext *context)
{
    const QString vgroupID = context->getArgument(ArgVGroupID).toString();
    if (createOrEditSucceeded(context)) {
        // Applied before the settings change starts, because that change reads the room's current
        // state ID, moderators and members.
        applyOwnSentChange(context, ZemvoControlMessage::CtlEditRoomMembers);
        qCDebug(lcControl) << "EDIT SECURE ROOM MEMBERS: Done";
        if (context->getArgument(ArgRoomFunction).toInt() & EditSettings)
            editSecureRoomConfigStart(vgroupID, context->getArgument(ArgTtl).toInt(),
                                      context->getArgument(ArgTitle).toString(),
                                      context->getArgument(ArgDescription).toString(),
                                      context->getArgument(ArgModerators).toStringList(),
                                      context->getArgument(ArgBor).toInt(), context->getArgument(ArgNotifyMe).toBool(),
                                      context->getArgument(ArgFileVault).value<FileVaultInfo>());
    } else {
        reportRoomError(OpEditMembers, isRoomID(vgroupID), context->apiStatus, context->result, context->resultText);
        rollBackAddedMembers(vgroupID, context->getArgument(ArgLocallyAdded).toStringList());
    }
    // Released last, since the arguments are read up to this point. The settings change above
    // received its own copies of them.
    context->deleteLater();
}

// Sends a change that flags just the fields differing from the conversation. Apart from notify-me
// nothing is stored here; the new settings are applied in editSecureRoomConfigDone.
void ZemvoSecureRoomMgr::editSecureRoomConfigStart(QString vgroupID, int destructionTime, QString roomTitle,
                                                   QString roomDescription, QStringList moderatorHashes,
                                                   int burnOnRead, bool notifyMe, FileVaultInfo fvi)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    if (!convo) {
        reportRoomError(OpEditSettings, isRoomID(vgroupID), 0, 1,
                        tr("No secure room found with vGroupID: %1").arg(vgroupID));
        return;
    }
    qCDebug(lcControl) << "EDIT SECURE ROOM CONFIG: Start";
    // Notify-me is the user's own choice, so it is stored ahead of the moderator check and holds
    // even if the rest of the edit is refused. The old value is kept for the log decision further
    // down.
    const bool notifyWas = convo->getNotifyMe();
    convo->setNotifyMe(notifyMe);
    const bool isRoom = convo->convoType == ZemvoConvo::Room;
    if (!convo->masterOfRoom) {
        reportRoomError(OpEditSettings, isRoom, 0, 1, tr("You are not a room moderator of this secure room."));
        return;
    }
    // An empty list stands for "moderators unchanged", which is how it stays for a group. For a
    // room the lists are sorted before comparing, so that order does not count: a current [a, b]
    // and a requested [b, a] are equal, and the list is cleared again.
    QStringList newModerators;
    if (isRoom) {
        newModerators = moderatorHashes;
        QStringList current = convo->getModeratorHashes();
        if (newModerators.size() == current.size()) {
            std::sort(newModerators.begin(), newModerators.end());
            std::sort(current.begin(), current.end());
            if (newModerators == current)
                newModerators.clear();
        }
    }
    const QString name = convo->getVGroupTag();
    // Starts out with the present values, so that fields without a change still carry the room's
    // state. A receiver that holds no state yet takes the whole message in applyFullRoomState.
    ZemvoGroupControlChangeRoomConfiguration change(convo->getModeratorHashes(), convo->destructTime, name,
                                                    convo->roomPurpose, convo->bor, vgroupID, vaultInfoOf(convo));
    if (isRoom || convo->convoType == ZemvoConvo::Group) {
        if (roomTitle != name)
            change.setTitle(roomTitle);
        if (roomDescription != convo->roomPurpose)
            change.setDescription(roomDescription);
    } else {
        if (!name.isEmpty())
            qCDebug(lcControl).noquote() << "EDIT SECURE ROOM CONFIG: Warning, this group convo has a title"
                                         << ZemvoLogger::redacted(name);
        if (!convo->roomPurpose.isEmpty())
            qCDebug(lcControl).noquote() << "EDIT SECURE ROOM CONFIG: Warning, this group convo has a description"
                                         << ZemvoLogger::redacted(convo->roomPurpose);
    }
    if (destructionTime != convo->destructTime)
        change.setTtl(destructionTime);
    if (!newModerators.isEmpty())
        change.setModerators(newModerators);
    if (burnOnRead != convo->bor)
        change.setBor(burnOnRead);
    if (!sameVault(fvi, vaultInfoOf(convo)))
        change.setFileVaultInfo(fvi);
    // An edit of notify-me alone ends here: it is already stored and there is nothing to send. The
    // log line is left for the case where notify-me did not change either.
    if (change.changeFlags == ZemvoGroupControlCreateSecureRoom::ChangeNone) {
        if (notifyWas == notifyMe)
            qCDebug(lcControl) << "EDIT SECURE ROOM CONFIG: No changes, so not sending mesage.";
        return;
    }
    change.members = roomMemberEntries(convo, true);
    if (!change.isValid()) {
        reportRoomError(OpEditSettings, isRoom, 0, 1, tr("Invalid control message"));
        return;
    }
    change.parent = convo->currentRoomStateId();
    change.identifier = convo->computeIdStateKey();
    const QByteArray body = change.serialize();
    if (body.isEmpty())
        return;
    // A group's expiry and burn-on-read are the user's own: only the
    // user's other devices hear of them.
    QList<ZemvoUser *> recipients;
    if (convo->convoType == ZemvoConvo::Group && change.hasTtlOrBorChange())
        recipients.append(getSelfUser());
    auto *context =
        new ZemvoSendContext(T::MsgType_Ctrl_ModifyRoomParams, convo, body, QString(), nullptr, recipients, false);
    context->setArgument(ArgChangeFlags, uint(change.changeFlags));
    context->setArgument(ArgTitle, change.title);
    context->setArgument(ArgDescription, change.description);
    context->setArgument(ArgTtl, change.ttl);
    context->setArgument(ArgModerators, change.moderators);
    context->setArgument(ArgVGroupID, vgroupID);
    context->setArgument(ArgDisplayText, controlDisplayText(getSelfUser(), &change));
    context->setArgument(ArgMemberUserIDs, convo->getMemberUserIDs());
    context->setArgument(ArgBor, change.bor);
    context->setArgument(ArgNotifyMe, notifyMe);
    context->setArgument(ArgFileVault, QVariant::fromValue(fvi));
    send(context, &ZemvoSecureRoomMgr::editSecureRoomConfigDone);
}

// editSecureRoomConfigStart stored nothing but notify-me, so on failure there are no settings of
// its own to take back: the outbox message is deleted and the error reported.
void ZemvoSecureRoomMgr::editSecureRoomConfigDone(ZemvoSendContext *context)
{
    const QString vgroupID = context->getArgument(ArgVGroupID).toString();
    if (createOrEditSucceeded(context)) {
        applyOwnSentChange(context, ZemvoControlMessage::CtlEditRoomSettings);
        qCDebug(lcControl) << "EDIT SECURE ROOM CONFIG: Done";
    } else {
        if (ZemvoOutbox *outbox = context->outbox())
            outbox->deleteMessage(true);
        reportRoomError(OpEditSettings, isRoomID(vgroupID), context->apiStatus, context->result, context->resultText);
    }
    context->deleteLater();
}

// The sent body is applied as its confirmed copy would be; the copy that
// the push channel confirms later finds the room already in that state.
// When the confirmation came first, the room is in that state already and
// its parent is no longer the room's: nothing is checked or applied again.
void ZemvoSecureRoomMgr::applyOwnSentChange(ZemvoSendContext *context, int kind)
{
    // The comparison of state IDs and the apply stay under one lock, so that two threads taking it
    // cannot both find the change still to be applied. It is recursive, so code called below on
    // the same thread may take it again.
    const std::lock_guard<std::recursive_mutex> locker(m_sentChangeLock);
    ZemvoOutbox *outbox = context->outbox();
    ZemvoConvo *convo = getConvoWithVGroupID(context->getArgument(ArgVGroupID).toString());
    if (!outbox || !convo)
        return;
    QByteArray parent;
    QByteArray identifier;
    outbox->getRoomStateIds(parent, identifier);
    // Take a room in state P and a change leading from P to N. If this runs first, the room is
    // still in P, and the change is checked and applied. If the room is already in N, both steps
    // are skipped. Without an identifier there is nothing to compare, and the change is applied.
    if (identifier.isEmpty() || convo->currentRoomStateId() != identifier) {
        // A wrong parent is signalled but does not stop the apply. The argument true marks the
        // user's own change; the handlers of received changes signal false.
        if (!convo->verifyRoomStateParent(kind, true, parent, identifier))
            emit signalStateKeyMismatch(true);
        if (outbox->getBody().content_case() != MessageBody::kControl)
            outbox->parseBody(false, false);
        std::unique_ptr<ZemvoControlMessage> control(
            ZemvoControlMessageFactory::controlMessageFromBody(outbox->getBody(), convo->vGroupID));
        // Applied just when the body gives a control message of the kind that was sent.
        if (control && control->ctlMsgType == kind)
            applySent(outbox, control.get());
    }
    // Runs whether or not the change was applied above, so the message gets its text in both
    // orders of arrival. An argument that was not set reads as a null string and leaves the text
    // alone, as does a deleted message.
    const QString text = context->getArgument(ArgDisplayText).toString();
    if (!text.isNull() && !outbox->isDeleted())
        outbox->setBodyText(text, true, true);
}

// ---- private properties ----

void ZemvoSecureRoomMgr::modifyPrivatePropertiesStart(QString vgroupID, bool pinned)
{
    ZemvoConvo *convo = getConvoWithVGroupID(vgroupID);
    if (!convo) {
        emit signalError(tr("Modify Property failed."), tr("No secure room found with vGroupID: %1").arg(vgroupID));
        return;
    }
    qCDebug(lcControl).noquote() << "MODIFY PRIVATE PROPERTY: Start"
                                 << "\nROOM VGROUP-ID : " + convo->vGroupID
                                 << "\nPINNED : " + QString::fromLatin1(pinned ? "true" : "false");
    ZemvoGroupControlModifyPrivateProperty property;
    property.vGroupID = vgroupID;
    property.setPinned(pinned);
    if (!property.isValid()) {
        emit signalError(tr("Modify Property failed."), tr("Invalid control message."));
        return;
    }
    const QByteArray body = property.serialize();
    ZemvoUser *self = getSelfUser();
    // The user is the sole recipient, so without a self user there is nobody to send to.
    if (body.isEmpty() || !self)
        return;
    // Goes to the user alone. Their other devices take it in onRecvModifyPrivateProperty, which
    // drops the message if it comes from anyone else.
    auto *context =
        new ZemvoSendContext(T::MsgType_Ctrl_ModifyPrivateProperty, convo, body, QString(), nullptr, {self}, false);
    context->setArgument(ArgVGroupID, vgroupID);
    context->setArgument(ArgPinned, pinned);
    send(context, &ZemvoSecureRoomMgr::modifyPrivatePropertiesDone);
}

// The local flag changes only once the server took the message.
void ZemvoSecureRoomMgr::modifyPrivatePropertiesDone(ZemvoSendContext *context)
{
    if (sendFailed(context)) {
        emit signalError(tr("Modify Property failed."), context->resultText);
    } else {
        // Looked up again by ID, as the conversation may have gone while the message was under
        // way; then there is no flag to set.
        if (ZemvoConvo *convo = getConvoWithVGroupID(context->getArgument(ArgVGroupID).toString())) {
            convo->setPinned(context->getArgument(ArgPinned).toBool());
            startConvoBackup();
        }
        qCDebug(lcControl) << "MODIFY PRIVATE PROPERTY: Done";
    }
    context->deleteLater();
}

// Adds one member through the ordinary member change, marked as a re-add after verification. The
// zeros, empty strings and false are fillers that take no effect because EditSettings is not set.
// The moderators matter for a group; a room uses its stored ones.
void ZemvoSecureRoomMgr::reAddVerifiedMember(const QString &vGroupID, const QString &serverIDHash,
                                             const QStringList &moderators)
{
    editSecureRoomStart(EditMembers, vGroupID, serverIDHash, QString(), 0, QString(), QString(), moderators, 0, false,
                        true, FileVaultInfo());
}

// The counterpart for one removal. It goes through the same moderator check, and a refusal is
// reported as an error of the member edit.
void ZemvoSecureRoomMgr::removeModeratedMember(const QString &vGroupID, const QString &serverIDHash)
{
    editSecureRoomStart(EditMembers, vGroupID, QString(), serverIDHash, 0, QString(), QString(), QStringList(), 0,
                        false, false, FileVaultInfo());
}

} // namespace ZemvoCore
