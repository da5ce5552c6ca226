#pragma once
// Address-list helpers of the name lookups.
#include "net/SocketAddress.h"

#include <array>
#include <cstdint>

namespace urt::dns {

// Removes, in place, every IPv6 address that a DNS64 resolver synthesised
// under `prefix`: those whose first 12 bytes (the /96 prefix) equal the
// prefix's. IPv4 and every other IPv6 address stay, in order. An all-zero
// prefix (none known) leaves the list as it is.
net::AddressList &dropDns64Addresses(net::AddressList &list, const std::array<uint8_t, 16> &prefix);

}  // namespace urt::dns
