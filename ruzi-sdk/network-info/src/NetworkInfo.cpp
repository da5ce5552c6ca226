/*
 * Chooses the interfaces that carry the IPv4 and IPv6 default routes and collects DNS servers from
 * the running adapters. select_network_interface gathers the adapters and one route index per
 * family, then selectFrom decides, reaching the system only through the WlanQuery it is given. For
 * a matching adapter choose() fills a Candidate, which finish() turns into a result. The families
 * are handled separately, so they may name different interfaces, or one may be absent.
 */
#include "network_info/NetworkInfo.h"

#include "log/Log.h"
#include "network_info/Nl80211WlanQuery.h"

#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace network_info {

namespace {

constexpr std::string_view Target = "network_info::win";
using urt::log::Level;

void trace(const std::string &text)
{
    urt::log::write(Level::Trace, Target, text);
}

std::string describeIndex(std::optional<uint32_t> index)
{
    return index ? "Some(" + std::to_string(*index) + ")" : "None";
}

// Working state for one family. The kind may be set while the address is not, so finish() goes by
// the address.
struct Candidate {
    InterfaceKind kind = InterfaceKind::other();
    std::string name;
    std::vector<uint8_t> mac;
    std::optional<IpAddress> address;
};

// A Wi-Fi interface whose network cannot be read (not connected, no
// wireless support) keeps an empty name.
InterfaceKind kindOf(const Adapter &a, const WlanQuery &wlan)
{
    if (a.if_type == iftype::Wifi) {
        auto ssid = wlan.currentSsid(a.if_index);
        auto *name = std::get_if<std::vector<uint8_t>>(&ssid);
        return InterfaceKind::wifi(name ? std::move(*name) : std::vector<uint8_t>());
    }
    if (a.if_type == iftype::Ethernet)
        return InterfaceKind::ethernet();
    return InterfaceKind::other();
}

// Returns the first preferred address of the family, as a pointer into the adapter's own list, or
// null. suffixOrigin matters for IPv6 only, where the prefix must also come from a router
// advertisement.
const UnicastAddress *firstWhere(const Adapter &a, bool v4, uint32_t suffixOrigin)
{
    for (const UnicastAddress &u : a.unicast_addresses) {
        if (u.address.isV4() != v4 || u.dad_state != dad::Preferred)
            continue;
        if (v4 || (u.prefix_origin == origin::RouterAdvertisement && u.suffix_origin == suffixOrigin))
            return &u;
    }
    return nullptr;
}

void choose(const Adapter &a, bool v4, const WlanQuery &wlan, Candidate &c)
{
    const char *family = v4 ? "IPv4" : "IPv6";
    c.kind = kindOf(a, wlan);
    if (urt::log::enabled(Level::Trace)) {
        trace(std::string("Using ") + family + " interface: " + a.toString());
        trace("Available addresses: " + debugList(a.unicast_addresses));
    }
    // For IPv6 a random suffix beats one built from the link-layer address, whatever their order
    // in the list. Addresses of any other origin are not used, so an adapter holding only those
    // yields no IPv6 result.
    const UnicastAddress *u = v4 ? firstWhere(a, true, 0) : firstWhere(a, false, origin::Random);
    if (!v4 && !u)
        u = firstWhere(a, false, origin::LinkLayerAddress);
    if (!u) {
        trace(std::string("No ") + family + " addresses to use");
        return;
    }
    if (urt::log::enabled(Level::Trace))
        trace(std::string("Using ") + family + " address " + u->address.toString());
    c.address = u->address;
    c.name = a.friendly_name;
    c.mac = a.physical_address;
}

std::optional<InterfaceInfo> finish(const Candidate &c, std::optional<uint32_t> index)
{
    if (!c.address || !index)
        return std::nullopt;
    return InterfaceInfo{c.name, c.kind, formatMac(c.mac), *index, *c.address};
}

// Compares all three fields, so entries that differ in just one still get a definite order; false
// sorts before true.
bool dnsLess(const DnsServer &a, const DnsServer &b)
{
    if (a.address != b.address)
        return addressLess(a.address, b.address);
    if (a.dns_suffix != b.dns_suffix)
        return a.dns_suffix < b.dns_suffix;  // absent first; then by bytes
    return a.on_chosen_interface < b.on_chosen_interface;
}

}  // namespace

NetworkInfo selectFrom(const std::vector<Adapter> &adapters, std::optional<uint32_t> v4Index,
                       std::optional<uint32_t> v6Index, const WlanQuery &wlan)
{
    if (urt::log::enabled(Level::Trace))
        trace("Preferered V4: " + describeIndex(v4Index) + ", V6: " + describeIndex(v6Index));
    // An absent index becomes UINT32_MAX so the loop can compare plain integers. Even if an
    // adapter had that value, finish() would return nothing, because it tests the optional itself.
    const uint32_t v4Key = v4Index.value_or(UINT32_MAX);
    const uint32_t v6Key = v6Index.value_or(UINT32_MAX);
    Candidate v4, v6;
    NetworkInfo info;
    for (const Adapter &a : adapters) {
        if (a.if_index == v4Key)
            choose(a, true, wlan, v4);
        if (a.ipv6_if_index == v6Key)
            choose(a, false, wlan, v6);
        // Servers come from every running non-loopback adapter, not just the chosen ones; the flag
        // records which kind supplied each.
        if (a.if_type != iftype::Loopback && a.oper_status == OperStatusUp) {
            const bool chosen = a.if_index == v4Key || a.ipv6_if_index == v6Key;
            for (const IpAddress &server : a.dns_servers)
                info.dns_servers.push_back(DnsServer{server, a.dns_suffix, chosen});
        }
    }
    info.ipv4 = finish(v4, v4Index);
    info.ipv6 = finish(v6, v6Index);
    std::stable_sort(info.dns_servers.begin(), info.dns_servers.end(), dnsLess);
    // std::unique drops equal neighbours only, so it depends on the sort above.
    info.dns_servers.erase(std::unique(info.dns_servers.begin(), info.dns_servers.end()), info.dns_servers.end());
    return info;
}

std::variant<NetworkInfo, NetworkInfoError> select_network_interface(const SystemPaths &paths)
{
    auto listed = list_adapters(paths);
    // Failing to list the adapters is the one error reported; a missing default route just leaves
    // that family empty.
    if (auto *error = std::get_if<IpHelperError>(&listed))
        return NetworkInfoError(*error);
    const auto &adapters = std::get<std::vector<Adapter>>(listed);
    if (urt::log::enabled(Level::Trace))
        for (const Adapter &a : adapters)
            trace(a.toString());
    return selectFrom(adapters, defaultRouteInterface(AF_INET), defaultRouteInterface(AF_INET6), Nl80211WlanQuery());
}

}  // namespace network_info
