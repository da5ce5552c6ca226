#pragma once

#include "ZemvoGroupControlSyncHistoryRsp.h"

class MessageBody_Control_StateRecoveryResponse;

namespace ZemvoCore {

// The answer to a room state request (kind 9): the room's state events.
class ZemvoGroupControlSyncRecoveryRsp : public ZemvoGroupControlSyncHistoryRsp
{
public:
    explicit ZemvoGroupControlSyncRecoveryRsp(const MessageBody_Control_StateRecoveryResponse &response);
};

} // namespace ZemvoCore
