#pragma once
// Reads links, addresses and routes of the calling thread's network
// namespace over rtnetlink (libmnl).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace network_info::netlink {

struct Link {
    uint32_t index = 0;
    std::string name;
    uint16_t type = 0;  // ARPHRD_*
    uint32_t flags = 0; // IFF_*
    uint8_t operState = 0;
    std::vector<uint8_t> address;
};

struct Address {
    uint32_t index = 0;
    int family = 0;
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;  // IFA_F_*, the 32-bit attribute when present
    uint8_t proto = 0;   // IFAPROT_*, 0 when the kernel gives none
    uint8_t scope = 0;
};

struct Route {
    int family = 0;
    uint8_t dstLength = 0;
    uint32_t table = 0;
    uint8_t type = 0;
    uint32_t priority = 0;
    uint32_t oif = 0;
};

// Each returns an errno on failure.
int dumpLinks(std::vector<Link> &out);
int dumpAddresses(std::vector<Address> &out);
int dumpRoutes(int family, std::vector<Route> &out);
// The interface the kernel would send to this address through, if any.
std::optional<uint32_t> routeInterfaceTo(int family, const std::vector<uint8_t> &address);

}  // namespace network_info::netlink
