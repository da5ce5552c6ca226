#include "ZemvoGroupControlChangeRoomConfiguration.h"

namespace ZemvoCore {

ZemvoGroupControlChangeRoomConfiguration::ZemvoGroupControlChangeRoomConfiguration(
    const MessageBody_Control_State &state, const QString &vGroupID)
    : ZemvoGroupControlCreateSecureRoom(state, vGroupID, CtlEditRoomSettings)
{
}

bool ZemvoGroupControlChangeRoomConfiguration::isValid() const
{
    return ZemvoGroupControlCreateSecureRoom::isValid() && changeFlags != ChangeNone;
}

} // namespace ZemvoCore
