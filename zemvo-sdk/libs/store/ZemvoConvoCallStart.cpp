#include "ZemvoConvoCallStart.h"

#include "ZemvoCallContent.h"

bool ZemvoConvoCallStart::read(const MessageBody &body, const QString &carrierMsgID, const QString &oneToOneVGroupID,
                               ZemvoCallRecord &record)
{
    ZemvoCallInfo info;
    if (!ZemvoCallContent::read(body, &info) || info.kind != ZemvoCallInfo::Start || info.vGroupID.isEmpty())
        return false;
    if (!oneToOneVGroupID.isEmpty() && (info.vGroupID != oneToOneVGroupID || !info.inviteMsgId.isEmpty()))
        return false;
    record.callId = info.eventID;
    record.callKey = info.meetingKey;
    record.hostIP = info.hostIP;
    record.hostIPv6 = info.hostIPv6;
    record.startMsgId = info.startMsgId.isEmpty() ? carrierMsgID : info.startMsgId;
    record.participants = info.participants;
    record.vGroupID = info.vGroupID;
    record.isInvite = !info.inviteMsgId.isEmpty();
    record.domain = info.domain;
    record.certificates = info.certificates;
    record.isFederated = info.isFederated;
    return true;
}
