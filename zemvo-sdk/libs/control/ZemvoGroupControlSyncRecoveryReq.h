#pragma once

#include "ZemvoControlMessage.h"

class MessageBody_Control_StateRecoveryRequest;

namespace ZemvoCore {

// A request for a room's state (kind 8).
class ZemvoGroupControlSyncRecoveryReq : public ZemvoControlMessage
{
public:
    explicit ZemvoGroupControlSyncRecoveryReq(const MessageBody_Control_StateRecoveryRequest &request);
    bool isValid() const override { return true; }

    QString refid; // null unless the request names one
};

} // namespace ZemvoCore
