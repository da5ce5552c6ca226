#pragma once

// The registration the controller holds between a sign-up step and the
// registration request that uses it: the core library's handle, which
// keeps the device salt and the password-derived values until released.

#include <zemvocore/ZemvoCoreRegistration.h>

struct ZemvoPreRegistrationData {
    ZemvoRegistrationRef handle = nullptr;
};

// Releases (and wipes) the held registration; the holder itself stays the
// caller's, empty. A null holder or an empty one is accepted.
void releasePreRegistrationData(ZemvoPreRegistrationData *holder);
