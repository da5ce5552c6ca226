#pragma once

#include "ZemvoControlMessage.h"

class ConvoPrivateProperties;

namespace ZemvoCore {

class ZemvoConvo;

// A private property of a conversation for the user's other devices: its
// pinning (kind 14).
class ZemvoGroupControlModifyPrivateProperty : public ZemvoControlMessage
{
public:
    ZemvoGroupControlModifyPrivateProperty() : ZemvoControlMessage(CtlModifyPrivateProperty, QString()) {}
    ZemvoGroupControlModifyPrivateProperty(const ConvoPrivateProperties &properties, const QString &vGroupID);

    // Valid once the pinning is set.
    bool isValid() const override { return hasPinned; }
    QByteArray serialize() const override;
    QString displayText(const QString &) const override { return {}; }
    void buildControlBody(MessageBody &body) const override;
    void setPinned(bool value)
    {
        pinned = value;
        hasPinned = true;
    }

    bool hasPinned = false;
    bool pinned = false;
    // Sending: a one-to-one conversation's body names its peer, so the
    // user's other devices can tell which conversation it is. Not owned.
    ZemvoConvo *convo = nullptr;
};

} // namespace ZemvoCore
