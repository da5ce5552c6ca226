#pragma once

#include "net/SocketAddress.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "urt/tls/TlsConnect.h"

#include <string>
#include <utility>

namespace https_client {

class Client;

// A TLS connection to the client's host: to its fixed address, or to the
// addresses the lookup gives, IPv4 and IPv6 raced against each other (the
// first connection wins, the other attempt is destroyed at once; when both
// fail, the error of the one that failed last).
urt::Async<urt::Result<urt::tls::Connected>> connect(const Client &client);

// Tries the addresses on port 443 from the last to the first; the error of
// the address tried last, or connection refused "Unable to connect to host"
// for an empty list.
urt::Async<urt::Result<urt::tls::Connected>> connect_any(std::string host, urt::net::AddressList addresses);

// IPv4 and IPv6 addresses, each in their order.
std::pair<urt::net::AddressList, urt::net::AddressList> split_by_family(const urt::net::AddressList &addresses);

} // namespace https_client
