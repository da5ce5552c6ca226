#pragma once
// What the tunnel needs to know about the machine's network, collected in
// one synchronous call.
#include "network_info/Adapter.h"
#include "network_info/WlanQuery.h"

namespace network_info {

struct DnsServer {
    IpAddress address;
    std::optional<std::string> dns_suffix;
    bool on_chosen_interface = false;
    friend bool operator==(const DnsServer &, const DnsServer &) = default;
};

struct NetworkInfo {
    std::optional<InterfaceInfo> ipv4;
    std::optional<InterfaceInfo> ipv6;
    std::vector<DnsServer> dns_servers;  // sorted, without duplicates
    // The comparison of the change logic: the two interfaces only.
    bool sameInterfaces(const NetworkInfo &other) const { return ipv4 == other.ipv4 && ipv6 == other.ipv6; }
};

// The IPv4 and IPv6 interfaces that carry the default routes, their usable
// addresses, and the DNS servers of the working interfaces. Fails only when
// the adapters cannot be read.
std::variant<NetworkInfo, NetworkInfoError> select_network_interface(const SystemPaths &paths = {});

// The chosen adapters' data applied to a list read before (the selection
// rules; a chosen Wi-Fi interface's network name comes from `wlan`).
NetworkInfo selectFrom(const std::vector<Adapter> &adapters, std::optional<uint32_t> v4Index,
                       std::optional<uint32_t> v6Index, const WlanQuery &wlan);

}  // namespace network_info
