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
    ZemvoGroupControlMessageAttributes(ZemvoConvo *convo, const QList<ZemvoMessageAttributes> &attributes);

    bool isValid() const override { return true; }
    QByteArray serialize() const override;
    QString displayText(const QString &) const override { return {}; }
    void buildControlBody(MessageBody &body) const override;

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
    QList<ZemvoMessageAttributes> attributes;
};

} // namespace ZemvoCore
