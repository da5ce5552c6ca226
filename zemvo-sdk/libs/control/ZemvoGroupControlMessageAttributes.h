#pragma once

#include "ZemvoControlMessage.h"

#include <QList>

class MessageBody_Control_MessageAttributesMsg;

namespace ZemvoCore {

class ZemvoConvo;

struct ZemvoMessageAttributes
{
    QString msgID;
    bool isStarred = false;
};

// Message attributes (stars) for the user's other devices (kind 12).
class ZemvoGroupControlMessageAttributes : public ZemvoControlMessage
{
public:
    ZemvoGroupControlMessageAttributes(const MessageBody_Control_MessageAttributesMsg &message,
                                       const QString &vGroupID);
    bool isValid() const override { return true; }

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
    QList<ZemvoMessageAttributes> attributes;
};

} // namespace ZemvoCore
