/*
 * Holds a full room state and converts it both ways: from a received reading into fields, and from
 * fields into the protobuf body. It also serves as the base of the setting and member changes.
 * buildControlBody fixes the order of the body and leaves the differences to virtual hooks:
 * containsUser filters the active members, addMembersToBody adds to the member lists and
 * setChangeFields writes the changes. For sending, the members have to be appended before the body
 * is built, or its active list stays empty.
 */
#include "ZemvoGroupControlCreateSecureRoom.h"

#include "ZemvoControlContent.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

namespace {

// The change flags and the wire's change marks, one for one.
constexpr std::pair<int, ZemvoControlReading::Change> kChangeMarks[] = {
    {ZemvoGroupControlCreateSecureRoom::ChangeModerators, ZemvoControlReading::ChangeMasters},
    {ZemvoGroupControlCreateSecureRoom::ChangeTtl, ZemvoControlReading::ChangeTtl},
    {ZemvoGroupControlCreateSecureRoom::ChangeTitle, ZemvoControlReading::ChangeTitle},
    {ZemvoGroupControlCreateSecureRoom::ChangeDescription, ZemvoControlReading::ChangeDesc},
    {ZemvoGroupControlCreateSecureRoom::ChangeMeetingInfo, ZemvoControlReading::ChangeMeetingInfo},
    {ZemvoGroupControlCreateSecureRoom::ChangeBor, ZemvoControlReading::ChangeBor},
    {ZemvoGroupControlCreateSecureRoom::ChangeFileVault, ZemvoControlReading::ChangeFileVault},
};

// Goes through the table, as the two enums need not share values. A mark without a row there is
// dropped, so a new setting needs a row to be seen at all.
int flagsOf(ZemvoControlReading::Changes changes)
{
    int flags = ZemvoGroupControlCreateSecureRoom::ChangeNone;
    for (const auto &[flag, mark] : kChangeMarks) {
        if (changes.testFlag(mark))
            flags |= flag;
    }
    return flags;
}

// The reverse of flagsOf: flags 6 (2 | 4) give the ttl and title marks.
ZemvoControlReading::Changes marksOf(int flags)
{
    ZemvoControlReading::Changes changes;
    for (const auto &[flag, mark] : kChangeMarks) {
        if (flags & flag)
            changes |= mark;
    }
    return changes;
}

} // namespace

// A burn-on-read value that is negative as an int becomes 0, while ttl is taken as it is and left
// for isValid to judge.
ZemvoGroupControlCreateSecureRoom::ZemvoGroupControlCreateSecureRoom(const ZemvoControlReading &reading,
                                                                     const QString &vGroupID, CtlMsgType kind)
    : ZemvoControlMessage(kind, vGroupID),
      moderators(reading.moderators),
      ttl(reading.ttl),
      bor(qMax(0, int(reading.bor))),
      title(reading.title),
      description(reading.desc),
      changeFlags(flagsOf(reading.changes))
{
    if (reading.hasParent)
        parent = reading.parent;
    if (reading.hasIdentifier)
        identifier = reading.identifier;
    // The braces fill RoomMemberEntry by position, so their order must follow the struct; the
    // wire's name becomes userID.
    for (const ZemvoRoomMember &member : reading.members)
        members.append(std::make_shared<RoomMemberEntry>(RoomMemberEntry{member.idHash, member.name, member.pubkey}));
    // Also filled by position: guid, domain, key, file hash. Since present defaults to true, the
    // other branch has to clear it.
    if (reading.hasFileVault)
        fileVaultInfo = {reading.vaultGuid, reading.vaultDomain, reading.vaultKey, reading.vaultFileHash, true};
    else
        fileVaultInfo.present = false;
}

// Leaves changeFlags at ChangeNone and the member list empty; both are filled in after
// construction.
ZemvoGroupControlCreateSecureRoom::ZemvoGroupControlCreateSecureRoom(CtlMsgType kind, const QStringList &moderators,
                                                                     int ttl, const QString &title,
                                                                     const QString &description, int bor,
                                                                     const QString &vGroupID,
                                                                     const FileVaultInfo &fileVaultInfo)
    : ZemvoControlMessage(kind, vGroupID),
      moderators(moderators),
      ttl(ttl),
      bor(qMax(0, bor)),
      title(title),
      description(description),
      fileVaultInfo(fileVaultInfo)
{
}

bool ZemvoGroupControlCreateSecureRoom::isValid() const
{
    return !moderators.isEmpty() && ttl >= 0;
}

QByteArray ZemvoGroupControlCreateSecureRoom::serialize() const
{
    return serializeAs("CREATE ROOM MESSAGE");
}

QString ZemvoGroupControlCreateSecureRoom::displayText(const QString &senderName) const
{
    return byConvoKind(tr("%1 created the conversation"), tr("%1 created the group"), tr("%1 created the room"))
        .arg(senderName);
}

bool ZemvoGroupControlCreateSecureRoom::selfInUserList() const
{
    // Without a signed-in user the answer is false, the same as for a user who is not listed.
    ZemvoUser *self = getSelfUser();
    if (!self)
        return false;
    const QString selfID = self->getUserID();
    for (const auto &member : members) {
        if (member->userID == selfID)
            return true;
    }
    return false;
}

void ZemvoGroupControlCreateSecureRoom::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    MessageBody_Control_State *state = body.mutable_control()->mutable_update();
    state->set_parent(parent.toStdString());
    state->set_identifier(identifier.toStdString());
    // Only kind 1 sets this; the setting and member changes send false.
    state->set_justcreated(ctlMsgType == CtlCreateRoom);
    for (const auto &member : members) {
        // Asks the virtual hook, which is true only for hashes that a member change deletes, so
        // nobody is sent as both active and deleted.
        if (containsUser(member->serverIDHash))
            continue; // being removed
        MessageBody_Control_RoomMember *entry = state->add_activemembers();
        entry->set_idhash(member->serverIDHash.toStdString());
        entry->set_name(member->userID.toStdString());
        entry->set_pubkey(member->signingKey.toStdString());
        // The moderator mark is derived from the moderators list by hash; a moderator missing from
        // members gets no entry here.
        entry->set_master(moderators.contains(member->serverIDHash));
    }
    addMembersToBody(*state);
    MessageBody_Control_Settings *settings = state->mutable_settings();
    // Going through quint32 keeps a negative int from being sign-extended to 64 bits: -1 would be
    // written as 4294967295. isValid refuses a negative ttl, and bor is clamped when it is set.
    settings->set_ttl(quint64(quint32(ttl)));
    settings->set_bor(quint64(quint32(bor)));
    settings->set_title(title.toStdString());
    settings->set_desc(description.toStdString());
    // The argument order here is guid, key, hash, domain, unlike the order of the fields in
    // FileVaultInfo.
    ZemvoControlContent::writeFileVaultInfo(*state, fileVaultInfo.guid, fileVaultInfo.key, fileVaultInfo.fileHash,
                                            fileVaultInfo.domain);
    setChangeFields(*state);
}

void ZemvoGroupControlCreateSecureRoom::addMembersToBody(MessageBody_Control_State &) const {}

void ZemvoGroupControlCreateSecureRoom::setChangeFields(MessageBody_Control_State &state) const
{
    // The kind is passed along because a new room lists every setting, although its changeFlags
    // may be ChangeNone.
    ZemvoControlContent::writeChanges(state, ctlMsgType, marksOf(changeFlags));
}

bool ZemvoGroupControlCreateSecureRoom::containsUser(const QString &) const
{
    return false;
}

} // namespace ZemvoCore
