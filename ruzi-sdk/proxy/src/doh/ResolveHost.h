#pragma once

#include "doh/ResolverSettings.h"
#include "net/SocketAddress.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <array>
#include <cstdint>
#include <string>

namespace proxy::doh {

// What a resolution needs from its client connection: the resolver and the
// network's DNS64 address (all zeros when the network has none).
struct ResolveContext {
    ResolverSettings resolver;
    std::array<std::uint8_t, 16> dns64{};
};

inline constexpr const char *kDnsResolutionError = "DNS resolution error.";

// A-only: one "A" query. Otherwise "A" and "AAAA" side by side: the A list
// then the AAAA list; one failed query gives the other's list; both failed
// give "DNS resolution error.". With a DNS64 address set, IPv6 addresses
// inside its /96 prefix are removed from the result.
urt::Async<urt::Result<urt::net::AddressList>> resolve_host(ResolveContext context, std::string host, bool aOnly);

} // namespace proxy::doh
