#pragma once

#include "ZemvoDeviceSyncReport.h"

#include "Switchboard.pb.h"

#include <QList>

// The read states of the user's conversations that the server relays from
// the user's other devices (device-sync frames). The first frame after each
// logon describes the account as the server knew it at the logon and would
// race the login-time download, so it is deferred to the commit worker,
// which applies it after its own sync; every later frame applies to the
// stored conversations at once, and a conversation whose own state is
// newer is answered with that state. Kept apart from the account's
// one-shot events (ZemvoSwitchboardAccountEvents): it carries a state from
// one frame to the next, meets the commit worker and answers the server.
// Owned by the channel's worker and used only on its thread; the worker
// hands the deferred reports on and sends the corrections.
class ZemvoSwitchboardReadSync
{
public:
    // A read state the server's was refused for, with the store's unread
    // total when it was refused.
    struct Correction {
        ZemvoDeviceSyncReport state;
        int unreadCount = 0;
    };
    // What a received frame leaves to the worker: the deferred reports
    // (owned by the caller) and the corrections to send, in frame order.
    struct Received {
        ZemvoDeviceSyncList deferred;
        QList<Correction> corrections;
    };

    // A logon or reconnection: the next frame is the login-time one.
    void awaitLoginTimeFrame() { m_firstDeviceSync = true; }

    Received handleDeviceSync(const SwitchboardMessage_DeviceSync &sync);

private:
    bool m_firstDeviceSync = false;
};
