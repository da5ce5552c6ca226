#pragma once

#include "net/SocketAddress.h"
#include "rt/Async.h"

#include <array>
#include <cstdint>

namespace network_info {

// The name a DNS64 resolver answers with synthesised addresses (RFC 7050).
inline constexpr const char *kDns64ProbeName = "ipv4only.arpa";

// The first IPv6 address whose last four bytes are 192.0.0.170 or
// 192.0.0.171; all zeros when there is none.
std::array<std::uint8_t, 16> dns64AddressIn(const urt::net::AddressList &addresses);

// Looks "ipv4only.arpa" up with the system resolver: the network's DNS64
// address, or all zeros (::) when the lookup fails or finds none. Logs the
// result at Info, target "network_info".
urt::Async<std::array<std::uint8_t, 16>> detect_dns64();

} // namespace network_info
