#pragma once
// The machine's adapters as the selection reads them. On Linux they come from
// rtnetlink (links, addresses, routes) and resolv.conf, translated into the
// adapter model the selection rules are written against: interface types
// (6 Ethernet, 71 Wi-Fi, 24 loopback, 1 other), operational status (1 up,
// 2 down), and per address a prefix origin (1 manual, 2 well-known, 3 DHCP,
// 4 router advertisement), a suffix origin (1 manual, 2 well-known, 3 DHCP,
// 4 link-layer address, 5 random) and a DAD state (1 tentative, 2 duplicate,
// 3 deprecated, 4 preferred).
#include "network_info/Errors.h"
#include "network_info/InterfaceInfo.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace network_info {

namespace iftype {
constexpr uint32_t Other = 1, Ethernet = 6, Loopback = 24, Wifi = 71;
}
namespace origin {
constexpr uint32_t Manual = 1, WellKnown = 2, Dhcp = 3, RouterAdvertisement = 4, LinkLayerAddress = 4, Random = 5;
}
namespace dad {
constexpr uint32_t Tentative = 1, Duplicate = 2, Deprecated = 3, Preferred = 4;
}
constexpr uint32_t OperStatusUp = 1, OperStatusDown = 2;

struct UnicastAddress {
    IpAddress address;
    uint32_t flags = 0;  // the kernel's IFA_F_* flags
    uint32_t prefix_origin = 0;
    uint32_t suffix_origin = 0;
    uint32_t dad_state = 0;
    std::string debug() const;
};

struct Adapter {
    std::string friendly_name;
    std::vector<UnicastAddress> unicast_addresses;
    std::vector<IpAddress> dns_servers;  // sorted, without consecutive duplicates
    std::optional<std::string> dns_suffix;
    std::vector<uint8_t> physical_address;  // at most 8 bytes
    uint32_t if_type = iftype::Other;
    uint32_t oper_status = OperStatusDown;
    uint32_t if_index = 0;
    uint32_t ipv6_if_index = 0;
    // "Name: eth0; V4Idx: 2; V6Idx: 2; Type: 6, Status: 1"
    std::string toString() const;
};

// "[UnicastAddress { address: ..., flags: ..., ... }, ...]"
std::string debugList(const std::vector<UnicastAddress> &list);

struct SystemPaths {
    std::string resolvConf = "/etc/resolv.conf";
    std::string sysClassNet = "/sys/class/net";
};

// Every adapter of the calling thread's network namespace, by index.
std::variant<std::vector<Adapter>, IpHelperError> list_adapters(const SystemPaths &paths = {});

// The interface index of the default route of the family (AF_INET or
// AF_INET6) with the lowest metric, if there is one.
std::optional<uint32_t> defaultRouteInterface(int family);

}  // namespace network_info
