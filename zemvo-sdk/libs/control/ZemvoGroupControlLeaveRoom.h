#pragma once

#include "ZemvoControlMessage.h"

#include <QCoreApplication>

namespace ZemvoCore {

// Leaving a room or group (kind 3).
class ZemvoGroupControlLeaveRoom : public ZemvoControlMessage
{
    Q_DECLARE_TR_FUNCTIONS(ZemvoGroupControlLeaveRoom)

public:
    ZemvoGroupControlLeaveRoom() : ZemvoControlMessage(CtlLeaveRoom, QString()) {}

    bool isValid() const override { return true; }
    QByteArray serialize() const override;
    // "%1 left the room." (group, conversation).
    QString displayText(const QString &senderName) const override;
    void buildControlBody(MessageBody &body) const override;
};

} // namespace ZemvoCore
