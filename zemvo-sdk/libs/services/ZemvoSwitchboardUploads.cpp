#include "ZemvoSwitchboardUploads.h"

#include "ZemvoChannelSend.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccount.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessage.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoOutbox.h"
#include "ZemvoServicesLog.h"

#include <zemvocore/ZemvoCore.h>

#include <google/protobuf/unknown_field_set.h>

#include <QCryptographicHash>

namespace {
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");
const QString kInvalidUpload = QStringLiteral("SWITCHBOARD THREAD: Error - Failed to retrieve send message info from protobuf:\n");

struct CodeStatus {
    int code;
    int status;
};
constexpr CodeStatus kCodes[] = {{0, 0},  {1, 2002}, {2, 2003}, {3, 9},   {4, 17},
                                 {5, 4},  {6, 3},    {7, 18},   {8, 2004}};

QString cfText(CFStringRef value)
{
    if (!value)
        return QString();
    char buffer[512] = {};
    const bool ok = CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(value);
    return ok ? QString::fromUtf8(buffer) : QString();
}
}

// A code the schema does not know arrives as an unknown field and reads as
// SUCCESS; it is a failure all the same.
int ZemvoSwitchboardUploads::confirmationErrorToStatus(const SwitchboardMessage_SendMessageConfirmation &confirmation)
{
    const google::protobuf::UnknownFieldSet &unknown = confirmation.unknown_fields();
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == 5) {
            qCDebug(lcServices, "SWITCHBOARD SEND CONFIRMATION: Unknown error returned.");
            return -2;
        }
    }
    for (const CodeStatus &entry : kCodes) {
        if (entry.code == int(confirmation.error_code()))
            return entry.status;
    }
    qCDebug(lcServices, "SWITCHBOARD SEND CONFIRMATION: Unknown error returned.");
    return -2;
}

SwitchboardMessage_SendMessageConfirmation ZemvoSwitchboardUploads::makeConfirmation(const QString &messageId,
                                                                                     quint64 timestamp, int status,
                                                                                     quint64 clientMsn)
{
    SwitchboardMessage_SendMessageConfirmation confirmation;
    confirmation.set_server_msn(0);
    confirmation.set_client_msn(clientMsn);
    confirmation.set_message_id(messageId.toStdString());
    confirmation.set_timestamp(timestamp);
    int code = 0;
    for (const CodeStatus &entry : kCodes) {
        if (entry.status == status && status != 0)
            code = entry.code;
    }
    confirmation.set_error_code(SwitchboardMessage_SendMessageConfirmation_ErrorCode(code));
    return confirmation;
}

bool ZemvoSwitchboardUploads::fillSendFrame(ZemvoChannelSend *context, quint64 clientMsn, SwitchboardMessage *frame)
{
    const ZemvoChannelSend::Upload upload = context->channelUpload();
    if (!upload.valid) {
        qCInfo(lcServices).noquote() << kInvalidUpload
                                            + ZemvoLogger::redacted(QString::fromStdString(frame->DebugString()));
        return false;
    }
    SwitchboardMessage_SendMessage *message = frame->mutable_send_message();
    int32_t status = 0;
    ZemvoSessionRef session = getActiveSession();
    ZemvoContextRef core = session ? activeSessionGetActiveContext(session, &status) : nullptr;
    SwitchboardMessage_SenderInfo *sender = message->mutable_sender();
    sender->set_app_id(core ? cfText(zemvoContextGetAppID(core)).toStdString() : std::string());
    sender->set_username_hash(core ? cfText(zemvoContextGetUserHash(core)).toStdString() : std::string());
    sender->set_device_id(core ? cfText(zemvoContextGetDevID(core)).toLower().toStdString() : std::string());
    sender->set_correlation_id(core ? cfText(zemvoContextGetCorrelationID(core)).toStdString() : std::string());
    message->set_ttl(upload.ttl);
    message->set_vgroup_id(upload.vgroupID.toStdString());
    message->set_message_type(upload.messageType & 0xFFFF);
    message->set_message_hash(
        QCryptographicHash::hash(upload.packet, QCryptographicHash::Sha256).toHex().toStdString());
    message->set_encrypted_message(upload.packet.toStdString());
    message->set_client_msn(clientMsn);
    for (const auto &pair : upload.recipients) {
        SwitchboardMessage_AppTarget *target = message->add_recipients();
        target->set_app_id(pair.first.toStdString());
        target->set_domain(pair.second.toStdString());
    }
    for (const auto &pair : upload.ownDevices) {
        SwitchboardMessage_AppTarget *target = message->add_outbox();
        target->set_app_id(pair.first.toStdString());
        target->set_domain(pair.second.toStdString());
    }
    if (upload.notifyMessageType != 0)
        message->set_notify_message_type(upload.notifyMessageType);
    return true;
}

void ZemvoSwitchboardUploads::failSend(ZemvoChannelSend *context)
{
    QString messageId;
    qint64 seconds = 0;
    if (!context->outboxIdAndTime(&messageId, &seconds))
        return;
    // Time 0: the message keeps its own time (the confirmation's time is
    // in microseconds, and there is none).
    context->handleSwitchboardSendConfirmation(messageId, 0, 2002, QString(), 0);
    context->completeChannelSend();
}

void ZemvoSwitchboardUploads::addPending(quint64 clientMsn, ZemvoChannelSend *context)
{
    m_pending.insert(clientMsn, context);
}

ZemvoCore::ZemvoOutbox *ZemvoSwitchboardUploads::confirm(const SwitchboardMessage_SendMessageConfirmation &confirmation,
                                                         ZemvoCore::ZemvoAccount *row)
{
    m_lastReceivedByServer = qint64(confirmation.client_msn());
    const qint64 expected = row ? row->nextExpectedClientMsn() : 1;
    if (!failUnconfirmed(expected, qint64(confirmation.client_msn()), row))
        qCCritical(lcServices).noquote() << QStringLiteral("SWITCHBOARD MESSAGE UPLOAD SYNC: MSN received for send confirm = ")
                                                + QString::number(confirmation.client_msn())
                                                + QStringLiteral(", less than Next Expected MSN for send confirm = ")
                                                + QString::number(expected);
    ZemvoChannelSend *context = m_pending.take(confirmation.client_msn());
    if (context)
        return completePending(confirmation, context, row);
    return completeOutbox(confirmation, row);
}

bool ZemvoSwitchboardUploads::failUnconfirmed(qint64 from, qint64 to, ZemvoCore::ZemvoAccount *row)
{
    if (from == to)
        return true;
    if (from > to)
        return false;
    SwitchboardMessage_SendMessageConfirmation confirmation = makeConfirmation(QString(), 0, 2002, 0);
    for (qint64 m = from; m < to; ++m) {
        ZemvoChannelSend *context = m_pending.take(quint64(m));
        confirmation.set_client_msn(quint64(m));
        if (context)
            completePending(confirmation, context, row);
        else
            completeOutbox(confirmation, row);
    }
    return true;
}

ZemvoCore::ZemvoOutbox *ZemvoSwitchboardUploads::completePending(
    const SwitchboardMessage_SendMessageConfirmation &confirmation, ZemvoChannelSend *context,
    ZemvoCore::ZemvoAccount *row)
{
    const quint64 clientMsn = context->clientMsn();
    const int status = confirmationErrorToStatus(confirmation);
    context->handleSwitchboardSendConfirmation(QString::fromStdString(confirmation.message_id()),
                                               confirmation.timestamp(), status,
                                               QString::fromStdString(confirmation.error_detail()), clientMsn);
    // Announced once the row carries the server's id, which the room's
    // events keep.
    ZemvoCore::ZemvoOutbox *sent = status == 0 ? context->sentOutbox() : nullptr;
    context->completeChannelSend();
    advanceNextExpected(clientMsn, row);
    return sent && ZemvoCore::getMsgClass(sent->type) == ZemvoCore::MsgClass_Control ? sent : nullptr;
}

// Without a waiting send (after a restart, a logout, or a number in a gap)
// the stored outbox row is marked. A failure marks that send failed and
// nothing else: it never removes a conversation. A control message the
// server took is handed on like one whose send still waited: the other
// members apply it, so this device must too, from its stored row.
ZemvoCore::ZemvoOutbox *ZemvoSwitchboardUploads::completeOutbox(
    const SwitchboardMessage_SendMessageConfirmation &confirmation, ZemvoCore::ZemvoAccount *row)
{
    const int status = confirmationErrorToStatus(confirmation);
    ZemvoCore::ZemvoMessage *found =
        confirmStoredOutbox(confirmation.client_msn(), QString::fromStdString(confirmation.message_id()),
                            confirmation.timestamp(), status, QString::fromStdString(confirmation.error_detail()));
    if (!found)
        qCCritical(lcServices).noquote()
            << QStringLiteral("SWITCHBOARD SEND CONFIRMATION (outbox lookup): Error, could not find outbox for clientMSN = ")
                   + QString::number(confirmation.client_msn());
    else if (status != 0)
        qCCritical(lcServices).noquote()
            << QStringLiteral("SWITCHBOARD SEND CONFIRMATION (outbox lookup): Found outbox for clientMSN = ")
                   + QString::number(confirmation.client_msn()) + QStringLiteral(", confirmation error. Error = ")
                   + ZemvoAPICodeStrings::stringForCode(status, QString());
    advanceNextExpected(confirmation.client_msn(), row);
    if (!found || status != 0 || ZemvoCore::getMsgClass(found->type) != ZemvoCore::MsgClass_Control)
        return nullptr;
    return dynamic_cast<ZemvoCore::ZemvoOutbox *>(found);
}

// Only the row's state, ids and upload errors change here; what a control
// message changes is its manager's to apply.
ZemvoCore::ZemvoMessage *ZemvoSwitchboardUploads::confirmStoredOutbox(quint64 clientMsn, const QString &messageId,
                                                  quint64 timestampMicros, int status, const QString &detail)
{
    const QString vGroupID = ZemvoDBAdapter::getVGroupIDForClientMSN(clientMsn);
    ZemvoCore::ZemvoConvo *convo = vGroupID.isEmpty() ? nullptr : ZemvoCore::getConvoWithVGroupID(vGroupID);
    ZemvoCore::ZemvoMessage *outbox = convo ? convo->getMessageWithClientMSN(qint64(clientMsn)) : nullptr;
    if (!outbox)
        return nullptr;
    const bool room = outbox->vGroupID.startsWith(QLatin1Char('S')) || outbox->vGroupID.startsWith(QLatin1Char('G'));
    outbox->applyServerIdAndTime(messageId.isEmpty() ? outbox->getMsgID() : messageId, qint64(timestampMicros));
    const int wanted = status == 0 ? ZemvoCore::MsgState_Sent : ZemvoCore::MsgState_Failed;
    if (outbox->state != wanted) {
        outbox->state = wanted;
        outbox->setModified(true);
        outbox->notifyChanged();
    }
    outbox->removeUploadErrors(!room);
    if (status != 0)
        outbox->addGeneralUploadError(detail, ZemvoAPICodeStrings::stringForCode(status, QString()));
    else
        outbox->Save();
    return outbox;
}

void ZemvoSwitchboardUploads::advanceNextExpected(quint64 clientMsn, ZemvoCore::ZemvoAccount *row)
{
    if (row && row->nextExpectedClientMsn() < qint64(clientMsn) + 1)
        row->setNextExpectedClientMsn(qint64(clientMsn) + 1);
}

void ZemvoSwitchboardUploads::clearPending()
{
    if (m_pending.isEmpty())
        return;
    qCDebug(lcServices).noquote() << kPrefix + QStringLiteral("Clearing pending upload requests. Pending = ")
                                         + QString::number(m_pending.size());
    const QHash<quint64, ZemvoChannelSend *> sends = std::exchange(m_pending, {});
    for (ZemvoChannelSend *context : sends)
        context->releaseChannelSend();
}
