#pragma once

#include "ZemvoControlMessage.h"

class MessageBody_Control_StateRecoveryRequest;

namespace ZemvoCore {

// A request for a room's state (kind 8).
class ZemvoGroupControlSyncRecoveryReq : public ZemvoControlMessage
{
public:
    explicit ZemvoGroupControlSyncRecoveryReq(const MessageBody_Control_StateRecoveryRequest &request);
    explicit ZemvoGroupControlSyncRecoveryReq(const QString &refid = QString());

    bool isValid() const override { return true; }
    QByteArray serialize() const override;
    QString displayText(const QString &) const override { return {}; }
    // The reference is written unless it is null.
    void buildControlBody(MessageBody &body) const override;

    QString refid; // null unless the request names one
};

} // namespace ZemvoCore
