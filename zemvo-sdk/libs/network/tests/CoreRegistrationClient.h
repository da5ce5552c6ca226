#pragma once

// Registers a device of a user with the core library straight against the
// test server (salt, check, user), the way another installation would: the
// server then knows the device's node key, the root's signature over it,
// its srvCommID and its first ephemeral key. Nothing is stored locally.

#include "NetworkTestServer.h"

namespace nettest {

// The final API status of the registration (0 success); newUser false adds
// a device to the existing account with its password.
int registerCoreDevice(NetworkTestServer &server, const QString &user, const QString &deviceId, bool newUser,
                       const QString &password);

} // namespace nettest
