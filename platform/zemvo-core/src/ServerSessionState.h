// The client's half of the server session, kept in the session handle under
// its mutex: a pending handshake until the login answer arrives, then the
// session channel.
#pragma once

#include "Envelope.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zcore {

// The secrets of the step that follows a handshake (the login's texts, the
// migration's values): a handshake is keyed from the server's static key
// alone, so they wait here until the session channel exists and travel
// only in a session envelope.
struct PendingStep {
    std::string op;
    bool withPassword = false; // the password token joins the step
    std::vector<std::pair<std::string, SecretString>> texts;
};

struct ServerSessionState {
    std::unique_ptr<HandshakeState> pending;
    std::unique_ptr<SessionChannel> channel;
    std::unique_ptr<PendingStep> step;
};

}
