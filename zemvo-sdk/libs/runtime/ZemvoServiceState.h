#pragma once

#include <QMetaType>

// The state a service reports in its signalState signals. It travels as a
// plain int registered under its own name, so queued connections can carry it.
using ZemvoServiceState = int;

namespace ZemvoServiceStates {
enum : int {
    Constructed = 0, // constructed, not started
    Started = 1,     // thread running, worker not logged in
    LoggedIn = 2,    // worker active
    LoggingOut = 3,  // message service logging out
    LoggedOut = 4,   // logged out or disconnected
    ShutDown = 5,    // the service destructor ran
};
}

// Registers "ZemvoServiceState" as a meta type; safe to call repeatedly.
void registerZemvoServiceStateMetaType();
