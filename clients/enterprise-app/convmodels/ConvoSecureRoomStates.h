#pragma once

#include "ConvoRoomStates.h"

#include <QPointer>

namespace ZemvoCore {
class ZemvoSecureRoomMgr;
}

// The room states of the running program: a room or group counts as
// synchronised once its own room-state store holds an event, and as left
// while the room manager's tombstones (read back from the store at
// sign-in) name it. Without a room manager nothing counts as left.
class ConvoSecureRoomStates : public ConvoRoomStates
{
public:
    explicit ConvoSecureRoomStates(ZemvoCore::ZemvoSecureRoomMgr *manager);

    bool hasRoomSyncEvents(ZemvoCore::ZemvoConvo *convo) const override;
    bool isTombstoned(const QString &vGroupID) const override;

private:
    QPointer<ZemvoCore::ZemvoSecureRoomMgr> m_manager;
};
