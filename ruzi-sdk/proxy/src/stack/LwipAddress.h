#pragma once
// Conversions between the runtime's addresses and lwIP's.
#include "net/SocketAddress.h"

#include <lwip/ip_addr.h>

namespace proxy {

ip_addr_t toLwip(const urt::net::IpAddress &address);
urt::net::IpAddress fromLwip(const ip_addr_t &address);

}  // namespace proxy
