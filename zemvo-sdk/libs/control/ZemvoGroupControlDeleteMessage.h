#pragma once

#include "ZemvoControlMessage.h"

class MessageBody_Control_DeleteMsgRequest;

namespace ZemvoCore {

class ZemvoConvo;

// Recalling a message for everyone, or deleting it on the user's own
// devices (kind 7).
class ZemvoGroupControlDeleteMessage : public ZemvoControlMessage
{
public:
    ZemvoGroupControlDeleteMessage(const MessageBody_Control_DeleteMsgRequest &request, const QString &vGroupID);
    ZemvoGroupControlDeleteMessage(ZemvoConvo *convo, const QString &msgID, bool isRecall);

    bool isValid() const override { return true; }
    QByteArray serialize() const override;
    QString displayText(const QString &) const override { return {}; }
    void buildControlBody(MessageBody &body) const override;

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
    QString msgID;
    bool isRecall = false;
};

} // namespace ZemvoCore
