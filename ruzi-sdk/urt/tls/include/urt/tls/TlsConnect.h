#pragma once

#include "net/SocketAddress.h"
#include "net/tcp/TcpStream.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "urt/tls/ClientSession.h"

#include <memory>
#include <string>

namespace urt::tls {

// A TCP connection whose TLS handshake is finished.
struct Connected {
    net::tcp::TcpStream stream;
    std::unique_ptr<ClientSession> session;
};

// Opens a TCP connection to `address` on the calling thread's executor and
// runs the TLS handshake for `host`: the name sent for server name
// indication and the name the certificate must match. Must be awaited
// inside a task. Errors: a host that is not a DNS name (an IP address text
// included) is invalid data, before any socket exists; a failed TCP connect
// is its OS error; a peer that closes during the handshake is an unexpected
// end of file ("EOF reached when reading TLS data"); a protocol, chain or
// name failure is kind other with OpenSSL's text. Destroying the operation
// cancels the pending socket call and closes the socket. No time-out of its
// own: race it against a timer.
Async<Result<Connected>> connect(std::string host, net::SocketAddress address);

} // namespace urt::tls
