#pragma once

#include <QString>

namespace ZemvoCore {

// What the one-to-one manager asks of the secure room manager when the
// window's delete of a conversation names a group: leave it, or delete it
// once nobody else is in it.
class ZemvoRoomExit
{
public:
    virtual ~ZemvoRoomExit() = default;
    virtual void leaveRoomStart(const QString &vGroupID) = 0;
    virtual void deleteRoomStart(const QString &vGroupID) = 0;
};

} // namespace ZemvoCore
