#pragma once

#include "ZemvoControlMessage.h"

#include <QCoreApplication>

namespace ZemvoCore {

class ZemvoConvo;

// Deleting a room, group or one-to-one conversation (kind 6).
class ZemvoGroupControlDeleteSecureRoom : public ZemvoControlMessage
{
    Q_DECLARE_TR_FUNCTIONS(ZemvoGroupControlDeleteSecureRoom)

public:
    explicit ZemvoGroupControlDeleteSecureRoom(const QString &vGroupID);
    explicit ZemvoGroupControlDeleteSecureRoom(ZemvoConvo *convo);

    bool isValid() const override { return true; }
    QByteArray serialize() const override;
    // "%1 has deleted this room." (group, conversation).
    QString displayText(const QString &senderName) const override;
    void buildControlBody(MessageBody &body) const override;

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
};

} // namespace ZemvoCore
