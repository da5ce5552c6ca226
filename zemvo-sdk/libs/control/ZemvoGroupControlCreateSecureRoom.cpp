#include "ZemvoGroupControlCreateSecureRoom.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QByteArray bytes(const std::string &value)
{
    return QByteArray(value.data(), int(value.size()));
}

int flagOf(MessageBody_Control_Settings_Identifier id)
{
    switch (id) {
    case MessageBody_Control_Settings::MASTERS: return ZemvoGroupControlCreateSecureRoom::ChangeModerators;
    case MessageBody_Control_Settings::TTL: return ZemvoGroupControlCreateSecureRoom::ChangeTtl;
    case MessageBody_Control_Settings::TITLE: return ZemvoGroupControlCreateSecureRoom::ChangeTitle;
    case MessageBody_Control_Settings::DESC: return ZemvoGroupControlCreateSecureRoom::ChangeDescription;
    case MessageBody_Control_Settings::MEETINGINFO: return ZemvoGroupControlCreateSecureRoom::ChangeMeetingInfo;
    case MessageBody_Control_Settings::BOR: return ZemvoGroupControlCreateSecureRoom::ChangeBor;
    case MessageBody_Control_Settings::FILEVAULT: return ZemvoGroupControlCreateSecureRoom::ChangeFileVault;
    default: return ZemvoGroupControlCreateSecureRoom::ChangeNone; // COVERIMAGE has no flag
    }
}

} // namespace

ZemvoGroupControlCreateSecureRoom::ZemvoGroupControlCreateSecureRoom(const MessageBody_Control_State &state,
                                                                     const QString &vGroupID, CtlMsgType kind)
    : ZemvoControlMessage(kind, vGroupID)
{
    if (state.has_parent())
        parent = bytes(state.parent());
    if (state.has_identifier())
        identifier = bytes(state.identifier());
    for (const MessageBody_Control_RoomMember &member : state.activemembers()) {
        members.append(std::make_shared<RoomMemberEntry>(
            RoomMemberEntry{text(member.idhash()), text(member.name()), bytes(member.pubkey())}));
        if (member.master())
            moderators.append(text(member.idhash()));
    }
    if (state.has_settings()) {
        const MessageBody_Control_Settings &settings = state.settings();
        ttl = int(settings.ttl());
        bor = qMax(0, int(settings.bor()));
        title = text(settings.title());
        description = text(settings.desc());
    }
    if (state.has_filevaultinfo()) {
        const auto &vault = state.filevaultinfo();
        fileVaultInfo = {text(vault.guid()), text(vault.domain()), bytes(vault.key()), text(vault.filehash()), true};
    } else {
        fileVaultInfo.present = false;
    }
    for (int change : state.changes())
        changeFlags |= flagOf(MessageBody_Control_Settings_Identifier(change));
}

bool ZemvoGroupControlCreateSecureRoom::isValid() const
{
    return !moderators.isEmpty() && ttl >= 0;
}

} // namespace ZemvoCore
