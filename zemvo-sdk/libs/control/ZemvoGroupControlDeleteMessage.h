#pragma once

#include "ZemvoControlMessage.h"

class MessageBody_Control_DeleteMsgRequest;

namespace ZemvoCore {

class ZemvoConvo;

// Recalling or deleting one message (kind 7).
class ZemvoGroupControlDeleteMessage : public ZemvoControlMessage
{
public:
    ZemvoGroupControlDeleteMessage(const MessageBody_Control_DeleteMsgRequest &request, const QString &vGroupID);
    bool isValid() const override { return true; }

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
    QString msgID;
    bool isRecall = false;
};

} // namespace ZemvoCore
