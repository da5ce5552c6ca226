#pragma once

#include <QString>

namespace ZemvoCore {
class ZemvoConvo;
}

// What the conversation list asks of conversation control before it shows
// a room or group: whether its room state has been synchronised, and
// whether this device deleted or left it. Conversation control implements
// it; without one every room counts as synchronised and none as left.
class ConvoRoomStates
{
public:
    virtual ~ConvoRoomStates() = default;
    virtual bool hasRoomSyncEvents(ZemvoCore::ZemvoConvo *convo) const = 0;
    // Case-sensitive, as the tombstone list stores the ids.
    virtual bool isTombstoned(const QString &vGroupID) const = 0;
};
