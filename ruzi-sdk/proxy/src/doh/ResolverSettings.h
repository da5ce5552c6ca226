#pragma once

#include <chrono>
#include <string>

namespace proxy::doh {

// The DNS-over-HTTPS resolver: a public resolver that answers the JSON form
// ("application/dns-json") on "/dns-query". Its host is a setting; the
// time-out is fixed for the product and shortened only by tests.
struct ResolverSettings {
    std::string host = "cloudflare-dns.com";
    std::chrono::nanoseconds timeout = std::chrono::seconds(3);
};

inline constexpr const char *kDohUserAgent = "Vodo Dozuv AVI";

} // namespace proxy::doh
