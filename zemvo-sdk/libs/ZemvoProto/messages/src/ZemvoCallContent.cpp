#include "ZemvoCallContent.h"

#include "ZemvoBodyContent.h"

namespace {

MessageBody_CallMessage_CallStatus writtenStatus(const ZemvoCallInfo &info, int kindStatus)
{
    const int status = MessageBody_CallMessage_CallStatus_IsValid(info.status) ? info.status : kindStatus;
    return static_cast<MessageBody_CallMessage_CallStatus>(status);
}

void writeStart(MessageBody_CallMessage_CallStart *start, const ZemvoCallInfo &info)
{
    start->set_eventid(info.eventID.toStdString());
    start->set_meetingkey(info.meetingKey.toStdString());
    start->set_hostip(info.hostIP.toStdString());
    start->set_hostipvsix(info.hostIPv6.toStdString());
    start->set_status(writtenStatus(info, MessageBody_CallMessage::START));
    start->set_version(info.version ? info.version : ZemvoCallContent::SignallingVersion);
    start->set_vgroupid(info.vGroupID.toStdString());
    start->set_isfederated(info.isFederated);
    for (const QString &participant : info.participants)
        start->add_listofparticipants(participant.toStdString());
    for (const QString &certificate : info.certificates)
        start->add_certificates(certificate.toStdString());
    if (!info.inviteMsgId.isEmpty())
        start->set_invitemsgid(info.inviteMsgId.toStdString());
    if (!info.domain.isNull())
        start->set_domain(info.domain.toStdString());
}

void readStart(const MessageBody_CallMessage_CallStart &start, ZemvoCallInfo *info)
{
    info->kind = ZemvoCallInfo::Start;
    info->eventID = QString::fromStdString(start.eventid());
    info->meetingKey = QByteArray::fromStdString(start.meetingkey());
    info->hostIP = QString::fromStdString(start.hostip());
    info->hostIPv6 = QString::fromStdString(start.hostipvsix());
    for (const std::string &participant : start.listofparticipants())
        info->participants.append(QString::fromStdString(participant));
    info->version = start.has_version() ? start.version() : 1; // older senders wrote none
    info->inviteMsgId = QString::fromStdString(start.invitemsgid());
    info->vGroupID = QString::fromStdString(start.vgroupid());
    if (start.has_domain())
        info->domain = QString::fromStdString(start.domain());
    for (const std::string &certificate : start.certificates())
        info->certificates.append(QString::fromStdString(certificate));
    info->isFederated = start.isfederated();
}

} // namespace

bool ZemvoCallContent::write(MessageBody &body, const QString &senderUserId, const QStringList &otherUserIds,
                             const ZemvoCallInfo &info)
{
    if (info.kind < ZemvoCallInfo::Start || info.kind > ZemvoCallInfo::SilentRing)
        return false;
    body.set_senderusername(senderUserId.toStdString());
    body.clear_targetusers();
    for (const QString &user : otherUserIds)
        body.add_targetusers(user.toStdString());
    MessageBody_CallMessage *call = body.mutable_callmessage();
    call->Clear();
    if (info.kind == ZemvoCallInfo::Start) {
        writeStart(call->mutable_startinfo(), info);
    } else if (info.kind == ZemvoCallInfo::SilentRing) {
        call->mutable_synccall()->set_msgid(info.startMsgId.toStdString());
    } else {
        MessageBody_CallMessage_CallSummary *summary = call->mutable_summary();
        summary->set_status(writtenStatus(info, info.kind));
        summary->set_eventid(info.eventID.toStdString());
        summary->set_msgid(info.startMsgId.toStdString());
        summary->set_callduration(info.callDuration);
    }
    return true;
}

bool ZemvoCallContent::read(const MessageBody &body, ZemvoCallInfo *info)
{
    if (!body.has_callmessage())
        return false;
    *info = ZemvoCallInfo();
    const MessageBody_CallMessage &call = body.callmessage();
    switch (call.content_case()) {
    case MessageBody_CallMessage::kStartInfo:
        readStart(call.startinfo(), info);
        return true;
    case MessageBody_CallMessage::kSummary: {
        const MessageBody_CallMessage_CallSummary &summary = call.summary();
        // Absent status means completed; a present START reads as a start.
        info->kind = summary.has_status() ? int(summary.status()) : int(ZemvoCallInfo::Completed);
        info->eventID = QString::fromStdString(summary.eventid());
        info->startMsgId = QString::fromStdString(summary.msgid());
        info->callDuration = summary.callduration();
        return true;
    }
    case MessageBody_CallMessage::kSyncCall:
        info->kind = ZemvoCallInfo::SilentRing;
        info->startMsgId = QString::fromStdString(call.synccall().msgid());
        return true;
    case MessageBody_CallMessage::CONTENT_NOT_SET:
        break;
    }
    return false;
}

int ZemvoCallContent::notifyType(const MessageBody &body)
{
    const MessageBody_CallMessage &call = body.callmessage();
    switch (call.content_case()) {
    case MessageBody_CallMessage::kStartInfo:
        return call.startinfo().status() == MessageBody_CallMessage::START ? ZemvoBodyContent::MsgType_CallStart : 0;
    case MessageBody_CallMessage::kSummary:
        return call.summary().status() == MessageBody_CallMessage::COMPLETED ? ZemvoBodyContent::MsgType_CallEnd : 0;
    case MessageBody_CallMessage::kSyncCall:
        return ZemvoBodyContent::MsgType_CallSync;
    case MessageBody_CallMessage::CONTENT_NOT_SET:
        break;
    }
    return 0;
}
