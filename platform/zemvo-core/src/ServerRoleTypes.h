// The records behind the server role's opaque types, shared by its sources.
#pragma once

#include "Envelope.h"

#include <mutex>

struct ZemvoServerKey {
    zcore::OwnedEcKey key;
};

struct ZemvoServerNonces {
    zcore::NonceCache cache;
};

struct ZemvoServerHandshake {
    zcore::HandshakeState state;
};

struct ZemvoServerSession {
    std::mutex mutex;
    zcore::SessionChannel channel;
};
