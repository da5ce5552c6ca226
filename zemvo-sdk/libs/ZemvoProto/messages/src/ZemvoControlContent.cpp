#include "ZemvoControlContent.h"

#include "ZemvoBodyContent.h"
#include "ZemvoDistinctStrings.h"
#include "ZemvoProtoLog.h"

#include <zemvocrypto/buffer.h>

#include <QCryptographicHash>

namespace {

struct KindRow
{
    int kind;
    const char *text;
    int messageType;
    const char *typeName;
    MessageBody_Control::ActionCase action;
};

using T = ZemvoBodyContent;

const KindRow kKinds[] = {
    {1, "create room", T::MsgType_Ctrl_CreateRoom, "MsgType_Ctrl_CreateRoom", MessageBody_Control::kUpdate},
    {2, "edit room members", T::MsgType_Ctrl_ModifyRoomMembers, "MsgType_Ctrl_ModifyRoomMembers",
     MessageBody_Control::kUpdate},
    {3, "leave room", T::MsgType_Ctrl_LeaveRoom, "MsgType_Ctrl_LeaveRoom", MessageBody_Control::kLeave},
    {4, "edit room settings", T::MsgType_Ctrl_ModifyRoomParams, "MsgType_Ctrl_ModifyRoomParams",
     MessageBody_Control::kUpdate},
    {6, "delete room", T::MsgType_Ctrl_DeleteRoom, "MsgType_Ctrl_DeleteRoom", MessageBody_Control::kDestroy},
    {7, "recall/delete message", T::MsgType_Ctrl_DeleteMessage, "MsgType_Ctrl_DeleteMessage",
     MessageBody_Control::kDeleteMsgRequest},
    {8, "recovery request", T::MsgType_Ctrl_RecoveryRequest, "MsgType_Ctrl_RecoveryRequest",
     MessageBody_Control::kRecoveryRequest},
    {9, "recovery response", T::MsgType_Ctrl_RecoveryResponse, "MsgType_Ctrl_RecoveryResponse",
     MessageBody_Control::kRecoveryResponse},
    {10, "history request", T::MsgType_Ctrl_HistoryRequest, "MsgType_Ctrl_HistoryRequest",
     MessageBody_Control::ACTION_NOT_SET},
    {11, "history response", T::MsgType_Ctrl_HistoryResponse, "MsgType_Ctrl_HistoryResponse",
     MessageBody_Control::ACTION_NOT_SET},
    {12, "message attibutes", T::MsgType_Ctrl_MessageAttributesMsg, "MsgType_Ctrl_MessageAttributesMsg",
     MessageBody_Control::kMessageAttributesMsg},
    {13, "sync msgs attributes request", T::MsgType_Ctrl_MessageAttribsSyncReq, "MsgType_Ctrl_MessageAttribsSyncReq",
     MessageBody_Control::ACTION_NOT_SET},
    {14, "modify private property", T::MsgType_Ctrl_ModifyPrivateProperty, "MsgType_Ctrl_ModifyPrivateProperty",
     MessageBody_Control::kPrivateProperties},
};

const KindRow *rowForKind(int kind)
{
    for (const KindRow &row : kKinds) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

QStringList uniqueStrings(const google::protobuf::RepeatedPtrField<std::string> &values)
{
    // First occurrence kept, in order, in one pass.
    ZemvoDistinctStrings distinct(values.size());
    distinct.addAll(values, false);
    return distinct.take();
}

// Qt's reader skips characters that are not hex digits, so "0a0bzz" would
// hash like "0a0b": only whole, clean hex is taken. A character outside
// Latin-1 becomes '?', which the parser refuses.
bool strictFromHex(const QString &hex, QByteArray *bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    const QByteArray text = hex.toLatin1();
    QByteArray decoded(text.size() / 2, Qt::Uninitialized);
    if (!decoded.isEmpty()
        && !hex_decode(text.constData(), size_t(decoded.size()), reinterpret_cast<uint8_t *>(decoded.data())))
        return false;
    *bytes = decoded;
    return true;
}

ZemvoControlReading::Changes changeFor(int identifier)
{
    switch (identifier) {
    case MessageBody_Control_Settings::TTL: return ZemvoControlReading::ChangeTtl;
    case MessageBody_Control_Settings::BOR: return ZemvoControlReading::ChangeBor;
    case MessageBody_Control_Settings::TITLE: return ZemvoControlReading::ChangeTitle;
    case MessageBody_Control_Settings::DESC: return ZemvoControlReading::ChangeDesc;
    case MessageBody_Control_Settings::MEETINGINFO: return ZemvoControlReading::ChangeMeetingInfo;
    case MessageBody_Control_Settings::MASTERS: return ZemvoControlReading::ChangeMasters;
    case MessageBody_Control_Settings::FILEVAULT: return ZemvoControlReading::ChangeFileVault;
    default: return {}; // COVERIMAGE is not used by this client
    }
}

} // namespace

QString ZemvoControlContent::kindText(int kind)
{
    const KindRow *row = rowForKind(kind);
    return row ? QString::fromLatin1(row->text) : QStringLiteral("UNKNOWN CONTROL MESSAGE");
}

int ZemvoControlContent::kindForText(const QString &text)
{
    for (const KindRow &row : kKinds) {
        if (text == QLatin1String(row.text))
            return row.kind;
    }
    return KindUnknown;
}

QString ZemvoControlContent::typeName(int kind)
{
    const KindRow *row = rowForKind(kind);
    return row ? QString::fromLatin1(row->typeName) : QString();
}

int ZemvoControlContent::messageTypeForKind(int kind)
{
    const KindRow *row = rowForKind(kind);
    return row ? row->messageType : 0;
}

int ZemvoControlContent::kindForMessageType(int messageType)
{
    for (const KindRow &row : kKinds) {
        if (row.messageType == messageType)
            return row.kind;
    }
    return KindUnknown;
}

MessageBody_Control::ActionCase ZemvoControlContent::actionForKind(int kind)
{
    const KindRow *row = rowForKind(kind);
    return row ? row->action : MessageBody_Control::ACTION_NOT_SET;
}

bool ZemvoControlContent::read(const MessageBody &body, ZemvoControlReading *reading)
{
    // The body's text form would be message content: it is never logged.
    if (!body.has_control()) {
        qCWarning(zemvoProtoLog)
            << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Message Type. Protobuf = <redacted>";
        return false;
    }
    *reading = ZemvoControlReading();
    const MessageBody_Control &control = body.control();
    switch (control.action_case()) {
    case MessageBody_Control::kUpdate: {
        const MessageBody_Control_State &state = control.update();
        if (state.justcreated())
            reading->kind = CreateRoom;
        else if (state.addedmembers_size() == 0 && state.deletedmembers_size() == 0)
            reading->kind = ModifyRoomParams;
        else
            reading->kind = ModifyRoomMembers;
        readState(state, reading);
        return true;
    }
    case MessageBody_Control::kLeave: reading->kind = LeaveRoom; return true;
    case MessageBody_Control::kDestroy: reading->kind = DeleteRoom; return true;
    case MessageBody_Control::kRecoveryRequest: reading->kind = RecoveryRequest; return true;
    case MessageBody_Control::kRecoveryResponse: reading->kind = RecoveryResponse; return true;
    case MessageBody_Control::kDeleteMsgRequest: reading->kind = DeleteMessage; return true;
    case MessageBody_Control::kMessageAttributesMsg: reading->kind = MessageAttributes; return true;
    case MessageBody_Control::kPrivateProperties: reading->kind = ModifyPrivateProperty; return true;
    case MessageBody_Control::kMessageAttributesSyncRequest:
    case MessageBody_Control::ACTION_NOT_SET:
        break;
    }
    qCWarning(zemvoProtoLog)
        << "CONTROL MESSAGE: Error - Protocol Buffer Unknown Control Message Type. Protobuf = <redacted>";
    return false;
}

void ZemvoControlContent::readState(const MessageBody_Control_State &state, ZemvoControlReading *reading)
{
    reading->hasParent = state.has_parent();
    reading->parent = QByteArray::fromStdString(state.parent());
    reading->hasIdentifier = state.has_identifier();
    reading->identifier = QByteArray::fromStdString(state.identifier());
    for (const MessageBody_Control_RoomMember &member : state.activemembers()) {
        const QString idHash = QString::fromStdString(member.idhash());
        reading->members.append({idHash, QString::fromStdString(member.name()),
                                 QByteArray::fromStdString(member.pubkey())});
        if (member.master())
            reading->moderators.append(idHash);
    }
    const MessageBody_Control_Settings &settings = state.settings();
    reading->hasTtl = settings.has_ttl();
    reading->ttl = heldTtl(settings.ttl());
    reading->hasBor = settings.has_bor();
    reading->bor = heldBor(settings.bor());
    reading->hasTitle = settings.has_title();
    reading->title = QString::fromStdString(settings.title());
    reading->hasDesc = settings.has_desc();
    reading->desc = QString::fromStdString(settings.desc());
    reading->hasFileVault = state.has_filevaultinfo();
    reading->vaultGuid = QString::fromStdString(state.filevaultinfo().guid());
    reading->vaultKey = QByteArray::fromStdString(state.filevaultinfo().key());
    reading->vaultFileHash = QString::fromStdString(state.filevaultinfo().filehash());
    reading->vaultDomain = QString::fromStdString(state.filevaultinfo().domain());
    for (int change : state.changes())
        reading->changes |= changeFor(change);
    reading->addedMembers = uniqueStrings(state.addedmembers());
    reading->deletedMembers = uniqueStrings(state.deletedmembers());
    reading->reAdded = state.readded();
}

void ZemvoControlContent::writeChanges(MessageBody_Control_State &state, int kind,
                                       ZemvoControlReading::Changes changes)
{
    using S = MessageBody_Control_Settings;
    state.clear_changes();
    if (kind == CreateRoom) {
        for (S::Identifier id : {S::TTL, S::BOR, S::TITLE, S::DESC, S::MASTERS})
            state.add_changes(id);
        return;
    }
    if (kind != ModifyRoomParams)
        return;
    const QList<QPair<S::Identifier, ZemvoControlReading::Change>> order = {
        {S::TTL, ZemvoControlReading::ChangeTtl},
        {S::BOR, ZemvoControlReading::ChangeBor},
        {S::TITLE, ZemvoControlReading::ChangeTitle},
        {S::DESC, ZemvoControlReading::ChangeDesc},
        {S::MASTERS, ZemvoControlReading::ChangeMasters},
        {S::MEETINGINFO, ZemvoControlReading::ChangeMeetingInfo},
        {S::FILEVAULT, ZemvoControlReading::ChangeFileVault},
    };
    for (const auto &entry : order) {
        if (changes.testFlag(entry.second))
            state.add_changes(entry.first);
    }
}

bool ZemvoControlContent::writeFileVaultInfo(MessageBody_Control_State &state, const QString &guid,
                                             const QByteArray &key, const QString &fileHash, const QString &domain)
{
    state.clear_filevaultinfo();
    if (guid.isEmpty() || key.isEmpty() || fileHash.isEmpty())
        return false;
    MessageBody_Control_FileVaultInfo *vault = state.mutable_filevaultinfo();
    vault->set_guid(guid.toStdString());
    vault->set_key(key.toStdString());
    vault->set_filehash(fileHash.toStdString());
    vault->set_domain(domain.toStdString());
    return true;
}

QByteArray ZemvoControlContent::stateIdentifier(const QByteArray &parent, const QString &appIdHex,
                                                const QString &senderIdHashHex)
{
    QByteArray appId;
    QByteArray senderIdHash;
    if (!strictFromHex(appIdHex, &appId) || !strictFromHex(senderIdHashHex, &senderIdHash))
        return QByteArray();
    const int zero = parent.indexOf('\0');
    const QByteArray parentText = zero >= 0 ? parent.left(zero) : parent;
    QCryptographicHash hash(QCryptographicHash::Sha3_512);
    hash.addData(parentText.isEmpty() ? QByteArray("0") : parentText);
    hash.addData(appId);
    hash.addData(senderIdHash);
    return hash.result();
}

bool ZemvoControlContent::targetsPeer(int kind, const QString &vGroupID)
{
    return (kind == DeleteMessage || kind == DeleteRoom || kind == MessageAttributes || kind == ModifyPrivateProperty) &&
           ZemvoBodyContent::isOneToOne(vGroupID);
}

qint32 ZemvoControlContent::heldBor(quint64 bor)
{
    const qint32 held = static_cast<qint32>(static_cast<quint32>(bor));
    return held < 0 ? 0 : held;
}
