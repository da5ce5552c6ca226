// The client's half of the server session, kept in the session handle under
// its mutex: a pending handshake until the login answer arrives, then the
// session channel.
#pragma once

#include "Envelope.h"

#include <memory>

namespace zcore {

struct ServerSessionState {
    std::unique_ptr<HandshakeState> pending;
    std::unique_ptr<SessionChannel> channel;
};

}
