#pragma once

#include "ZemvoControlMessage.h"

namespace ZemvoCore {

// Leaving a room (kind 3).
class ZemvoGroupControlLeaveRoom : public ZemvoControlMessage
{
public:
    ZemvoGroupControlLeaveRoom() : ZemvoControlMessage(CtlLeaveRoom, QString()) {}
    bool isValid() const override { return true; }
};

} // namespace ZemvoCore
