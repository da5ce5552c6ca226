#pragma once
// The tunnel side of a proxied TCP connection: what the stack socket has
// received goes to the client, and the pair is closed when either side ends.
#include "stack/NetStack.h"
#include "translate/ProxyChannels.h"

#include <memory>

namespace proxy {

// Stack locked. Sends the connection's received bytes to its client without
// waiting. A client that cannot take more right now is not ended: it leaves
// `clients` until it can write again, then the copy resumes by itself, while
// the unread bytes keep the socket's window closed. The far end's finish, a
// failed send to the client or a socket that can no longer deliver closes the
// stack socket and releases the client.
void copyStackToClient(const std::shared_ptr<ClientMap> &clients, const std::shared_ptr<NetStack> &stack,
                       const ConnectionKey &key);

}  // namespace proxy
