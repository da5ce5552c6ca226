#pragma once

#include "ZemvoSwitchboardTypes.h"

#include "Switchboard.pb.h"

#include <QByteArray>
#include <QString>

// The push channel's frames as bytes: serialized, sealed to and opened from
// the active session's server session, and the frames the client sends of
// its own (read states and presence). Functions of what they are given and
// of the process's active core session.
class ZemvoSwitchboardCodec
{
public:
    // The frame's bytes; empty (and logged, with `allocationError` when the
    // frame has no content) when it cannot be serialized.
    static QByteArray serialize(const SwitchboardMessage &frame, const char *allocationError);
    // Sealed for the server of the active session; empty without one.
    static QByteArray seal(const QByteArray &plain);
    // Opened from the server of the active session; empty when it does not
    // open (another server, a replay, no session).
    static QByteArray open(const QByteArray &sealed);
    // The active session's correlation id, empty without one.
    static QString correlationId();

    // A read state of one conversation (read time in microseconds).
    static SwitchboardMessage deviceSyncFrame(const QString &vgroupID, qlonglong lastViewTime, qlonglong lastReadTime,
                                              int unreadCount);
    // The read states of the reports' conversations cleared.
    static SwitchboardMessage clearedDeviceSyncFrame(const ZemvoDeviceSyncList &reports, int unreadCount);
    static SwitchboardMessage presenceFrame(SwitchboardMessage_Presence_Status status);
};
