#pragma once

#include "ZemvoRoomTombstones.h"

#include <QReadWriteLock>
#include <QStringList>

#include <functional>

// The rooms and groups the user left or deleted, mirrored in the store's
// "Zemvo_Tombstone" table so that a restart keeps ignoring their late
// messages; an entry goes when the user is added to the room again. Read
// from the commit, push-channel and GUI threads: the list has its own lock,
// and table work runs under the database mutex on the calling thread's
// connection.
class ZemvoTombstoneList : public ZemvoRoomTombstones
{
public:
    // Milliseconds since the epoch; the system clock unless replaced.
    using Clock = std::function<qint64()>;

    explicit ZemvoTombstoneList(Clock clock = {});

    bool isTombstoned(const QString &vGroupID) const override;
    QStringList entries() const;
    // Appends and writes a row stamped with the clock's whole seconds; an
    // entry already there changes nothing. A failed write is logged and
    // the entry stays.
    void add(const QString &vGroupID);
    // Drops the entry and its row; nothing for a room not listed.
    void remove(const QString &vGroupID);
    // The signed-in store's rows replace the list (sign-in); false when
    // they cannot be read (the list is then empty).
    bool load();
    // Forgets the list (sign-out); the rows stay.
    void clear();

private:
    Clock m_clock;
    mutable QReadWriteLock m_lock;
    QStringList m_ids;
};
