#pragma once

#include "ZemvoGroupControlCreateSecureRoom.h"

namespace ZemvoCore {

// A room state that changes settings (kind 4).
class ZemvoGroupControlChangeRoomConfiguration : public ZemvoGroupControlCreateSecureRoom
{
public:
    ZemvoGroupControlChangeRoomConfiguration(const MessageBody_Control_State &state, const QString &vGroupID);

    // Moderators, a ttl that is not negative and at least one change.
    bool isValid() const override;
};

} // namespace ZemvoCore
