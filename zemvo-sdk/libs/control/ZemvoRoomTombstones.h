#pragma once

#include <QString>

// The rooms and groups this user left or deleted during this run: late
// messages for them are dropped. The secure room manager keeps the list;
// the commit step only asks, from the commit thread.
class ZemvoRoomTombstones
{
public:
    virtual ~ZemvoRoomTombstones() = default;
    virtual bool isTombstoned(const QString &vGroupID) const = 0;
};
