#include "network_info/Adapter.h"

#include "linux/Netlink.h"

#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <linux/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>

#ifndef IFAPROT_KERNEL_RA
#define IFAPROT_KERNEL_LO 1
#define IFAPROT_KERNEL_RA 2
#define IFAPROT_KERNEL_LL 3
#endif

namespace network_info {

namespace {

IpAddress toAddress(int family, const std::vector<uint8_t> &bytes)
{
    if (family == AF_INET) {
        std::array<uint8_t, 4> b{};
        std::copy(bytes.begin(), bytes.begin() + 4, b.begin());
        return IpAddress::v4(b);
    }
    std::array<uint8_t, 16> b{};
    std::copy(bytes.begin(), bytes.begin() + 16, b.begin());
    return IpAddress::v6(b);
}

UnicastAddress toUnicast(const netlink::Address &a)
{
    UnicastAddress u;
    u.address = toAddress(a.family, a.bytes);
    u.flags = a.flags;
    if (a.flags & IFA_F_DADFAILED)
        u.dad_state = dad::Duplicate;
    else if (a.flags & (IFA_F_TENTATIVE | IFA_F_OPTIMISTIC))
        u.dad_state = dad::Tentative;
    else if (a.flags & IFA_F_DEPRECATED)
        u.dad_state = dad::Deprecated;
    else
        u.dad_state = dad::Preferred;
    const bool linkLocal = a.family == AF_INET6 && a.bytes[0] == 0xfe && (a.bytes[1] & 0xc0) == 0x80;
    if (a.flags & IFA_F_TEMPORARY) {
        u.prefix_origin = origin::RouterAdvertisement;
        u.suffix_origin = origin::Random;
    } else if (a.proto == IFAPROT_KERNEL_RA) {
        u.prefix_origin = origin::RouterAdvertisement;
        u.suffix_origin = origin::LinkLayerAddress;
    } else if (linkLocal || a.proto == IFAPROT_KERNEL_LL || a.proto == IFAPROT_KERNEL_LO) {
        u.prefix_origin = origin::WellKnown;
        u.suffix_origin = linkLocal ? origin::LinkLayerAddress : origin::WellKnown;
    } else if (a.flags & IFA_F_PERMANENT) {
        u.prefix_origin = u.suffix_origin = origin::Manual;
    } else {
        // Added with lifetimes by a client daemon: a leased address.
        u.prefix_origin = u.suffix_origin = origin::Dhcp;
    }
    return u;
}

uint32_t interfaceType(const netlink::Link &link, const SystemPaths &paths)
{
    if (link.type == ARPHRD_LOOPBACK)
        return iftype::Loopback;
    if (link.type != ARPHRD_ETHER)
        return iftype::Other;
    struct stat st;
    if (::stat((paths.sysClassNet + "/" + link.name + "/wireless").c_str(), &st) == 0)
        return iftype::Wifi;
    return iftype::Ethernet;
}

bool operationallyUp(const netlink::Link &link)
{
    if (!(link.flags & IFF_UP))
        return false;
    // Virtual links without carrier reporting say "unknown" while working.
    return link.operState == IF_OPER_UP || (link.operState == IF_OPER_UNKNOWN && (link.flags & IFF_LOWER_UP));
}

struct Resolver {
    std::vector<IpAddress> servers;
    std::optional<std::string> suffix;
};

Resolver readResolvConf(const std::string &path)
{
    Resolver r;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key >> value))
            continue;
        if (key == "nameserver") {
            if (auto ip = IpAddress::parse(value.substr(0, value.find('%'))))
                r.servers.push_back(*ip);
        } else if ((key == "search" || key == "domain") && !value.empty()) {
            r.suffix = value;  // the last such line wins, as for the resolver
        }
    }
    return r;
}

}  // namespace

std::string UnicastAddress::debug() const
{
    return "UnicastAddress { address: " + address.toString() + ", flags: " + std::to_string(flags) +
           ", prefix_origin: " + std::to_string(prefix_origin) + ", suffix_origin: " + std::to_string(suffix_origin) +
           ", dad_state: " + std::to_string(dad_state) + " }";
}

std::string debugList(const std::vector<UnicastAddress> &list)
{
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + list[i].debug();
    return out + "]";
}

std::string Adapter::toString() const
{
    return "Name: " + friendly_name + "; V4Idx: " + std::to_string(if_index) + "; V6Idx: " +
           std::to_string(ipv6_if_index) + "; Type: " + std::to_string(if_type) + ", Status: " +
           std::to_string(oper_status);
}

std::variant<std::vector<Adapter>, IpHelperError> list_adapters(const SystemPaths &paths)
{
    std::vector<netlink::Link> links;
    std::vector<netlink::Address> addresses;
    if (int e = netlink::dumpLinks(links))
        return IpHelperError::fromCode(codeFromErrno(e));
    if (int e = netlink::dumpAddresses(addresses))
        return IpHelperError::fromCode(codeFromErrno(e));
    if (links.empty())
        return IpHelperError::fromCode(232);

    std::vector<Adapter> adapters;
    std::map<uint32_t, std::size_t> byIndex;
    for (const netlink::Link &link : links) {
        Adapter a;
        a.friendly_name = link.name;
        a.if_index = a.ipv6_if_index = link.index;
        a.if_type = interfaceType(link, paths);
        a.oper_status = operationallyUp(link) ? OperStatusUp : OperStatusDown;
        const bool anyNonZero = std::any_of(link.address.begin(), link.address.end(), [](uint8_t b) { return b; });
        if (anyNonZero)
            a.physical_address.assign(link.address.begin(), link.address.begin() + std::min<std::size_t>(8, link.address.size()));
        byIndex[link.index] = adapters.size();
        adapters.push_back(std::move(a));
    }
    for (const netlink::Address &address : addresses) {
        auto it = byIndex.find(address.index);
        if (it != byIndex.end())
            adapters[it->second].unicast_addresses.push_back(toUnicast(address));
    }

    // Linux keeps one resolver list; each server belongs to the adapter the
    // kernel routes it through.
    Resolver resolver = readResolvConf(paths.resolvConf);
    for (const IpAddress &server : resolver.servers) {
        std::vector<uint8_t> bytes;
        if (server.isV4()) {
            auto b = server.v4Bytes();
            bytes.assign(b.begin(), b.end());
        } else {
            bytes.assign(server.v6Bytes().begin(), server.v6Bytes().end());
        }
        std::optional<uint32_t> oif = netlink::routeInterfaceTo(server.isV4() ? AF_INET : AF_INET6, bytes);
        auto it = oif ? byIndex.find(*oif) : byIndex.end();
        if (it == byIndex.end())
            continue;
        Adapter &a = adapters[it->second];
        a.dns_servers.push_back(server);
        a.dns_suffix = resolver.suffix;
    }
    for (Adapter &a : adapters) {
        std::stable_sort(a.dns_servers.begin(), a.dns_servers.end(), addressLess);
        a.dns_servers.erase(std::unique(a.dns_servers.begin(), a.dns_servers.end()), a.dns_servers.end());
    }
    return adapters;
}

std::optional<uint32_t> defaultRouteInterface(int family)
{
    std::vector<netlink::Route> routes;
    if (netlink::dumpRoutes(family, routes) != 0)
        return std::nullopt;
    std::optional<uint32_t> best;
    uint32_t bestPriority = UINT32_MAX;
    for (const netlink::Route &r : routes) {
        if (r.family != family || r.dstLength != 0 || r.table != RT_TABLE_MAIN || r.type != RTN_UNICAST || r.oif == 0)
            continue;
        if (!best || r.priority < bestPriority) {
            best = r.oif;
            bestPriority = r.priority;
        }
    }
    return best;
}

}  // namespace network_info
