#include "ZemvoGroupControlSyncRecoveryRsp.h"

#include "MessageBody.pb.h"

namespace ZemvoCore {

ZemvoGroupControlSyncRecoveryRsp::ZemvoGroupControlSyncRecoveryRsp(
    const MessageBody_Control_StateRecoveryResponse &response)
    : ZemvoGroupControlSyncHistoryRsp(CtlRecoveryResponse)
{
    for (const auto &info : response.responses()) {
        auto event = std::make_shared<SyncMsgEvent>();
        event->msgID = QString::fromStdString(info.msgid());
        event->msgKey = QByteArray(info.key().data(), int(info.key().size()));
        event->senderUserIDHash = QString::fromStdString(info.senderuser());
        event->senderAppIDHash = QString::fromStdString(info.senderapp());
        event->msgType = int(info.type());
        event->timestamp = int(info.timestamp());
        events.append(event);
    }
}

} // namespace ZemvoCore
