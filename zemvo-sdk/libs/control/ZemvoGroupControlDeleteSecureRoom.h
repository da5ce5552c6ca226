#pragma once

#include "ZemvoControlMessage.h"

namespace ZemvoCore {

class ZemvoConvo;

// Deleting a room (kind 6).
class ZemvoGroupControlDeleteSecureRoom : public ZemvoControlMessage
{
public:
    explicit ZemvoGroupControlDeleteSecureRoom(const QString &vGroupID) : ZemvoControlMessage(CtlDeleteRoom, vGroupID) {}
    bool isValid() const override { return true; }

    ZemvoConvo *convo = nullptr; // not owned; null when built from a body
};

} // namespace ZemvoCore
