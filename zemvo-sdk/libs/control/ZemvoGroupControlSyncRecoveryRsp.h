#pragma once

#include "ZemvoGroupControlSyncHistoryRsp.h"

class MessageBody_Control_StateRecoveryResponse;

namespace ZemvoCore {

// The answer to a room state request (kind 9): the room's state events.
class ZemvoGroupControlSyncRecoveryRsp : public ZemvoGroupControlSyncHistoryRsp
{
public:
    explicit ZemvoGroupControlSyncRecoveryRsp(const MessageBody_Control_StateRecoveryResponse &response);
    // For sending: a copy of each event, logged as it is taken.
    explicit ZemvoGroupControlSyncRecoveryRsp(const QList<std::shared_ptr<SyncMsgEvent>> &events);

    QByteArray serialize() const override;
    // One response entry per event, in order.
    void buildControlBody(MessageBody &body) const override;

    std::shared_ptr<SyncMsgEvent> refResponse; // never carried
};

} // namespace ZemvoCore
