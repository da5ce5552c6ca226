#include "ZemvoGroupControlSyncRecoveryRsp.h"

#include "ZemvoControlLog.h"
#include "ZemvoStoreLog.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlSyncRecoveryRsp::ZemvoGroupControlSyncRecoveryRsp(
    const MessageBody_Control_StateRecoveryResponse &response)
    : ZemvoGroupControlSyncHistoryRsp(CtlRecoveryResponse)
{
    for (const auto &info : response.responses())
        events.append(std::make_shared<SyncMsgEvent>(SyncMsgEvent::fromResponseEntry(info, QString(), QByteArray())));
}

ZemvoGroupControlSyncRecoveryRsp::ZemvoGroupControlSyncRecoveryRsp(const QList<std::shared_ptr<SyncMsgEvent>> &from)
    : ZemvoGroupControlSyncHistoryRsp(CtlRecoveryResponse)
{
    for (const auto &event : from) {
        if (!event)
            continue;
        qCDebug(lcControl).noquote().nospace()
            << "\nSENDING CONTROL EVENT :"
            << "\nID                   : " << event->msgID
            << "\nKEY DIGEST           : " << keyLogDigest(event->msgKey)
            << "\nSENDER USERID HASH   : " << event->senderUserIDHash
            << "\nSENDER APPID HASH    : " << event->senderAppIDHash
            << "\nTYPE                 : " << event->msgType
            << "\nTIMESTAMP            : " << event->timestamp
            << "\n------------------------------------------------------";
        events.append(std::make_shared<SyncMsgEvent>(*event));
    }
}

QByteArray ZemvoGroupControlSyncRecoveryRsp::serialize() const
{
    return serializeAs("RECOVERY RESPONSE MESSAGE");
}

void ZemvoGroupControlSyncRecoveryRsp::buildControlBody(MessageBody &body) const
{
    ZemvoControlMessage::buildControlBody(body);
    MessageBody_Control_StateRecoveryResponse *response = body.mutable_control()->mutable_recoveryresponse();
    for (const auto &event : events)
        event->writeResponseEntry(*response->add_responses());
}

} // namespace ZemvoCore
