// Network information: the selection rules on prepared adapter lists, and
// the whole collection in namespaces whose links, addresses, routes and
// router advertisements are real (root only; those cases skip otherwise).
#include "NetnsSupport.h"

#include "network_info/NetworkInfo.h"
#include "network_info/Nl80211WlanQuery.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <fstream>

using namespace network_info;
using namespace network_info::test;

namespace {

IpAddress ip(const char *text)
{
    return *IpAddress::parse(text);
}

UnicastAddress unicast(const char *address, uint32_t prefix, uint32_t suffix, uint32_t dadState)
{
    return UnicastAddress{ip(address), 0, prefix, suffix, dadState};
}

// The wireless service as a test wants it: a name for one interface, or an
// error.
class StubWlan : public WlanQuery {
public:
    explicit StubWlan(std::variant<std::vector<uint8_t>, WlanError> answer = WlanError::fromCode(5023),
                      uint32_t ifIndex = 3)
        : answer_(std::move(answer)), ifIndex_(ifIndex)
    {
    }
    std::variant<std::vector<uint8_t>, WlanError> currentSsid(uint32_t ifIndex) const override
    {
        return ifIndex == ifIndex_ ? answer_ : std::variant<std::vector<uint8_t>, WlanError>(WlanError::fromCode(87));
    }

private:
    std::variant<std::vector<uint8_t>, WlanError> answer_;
    uint32_t ifIndex_;
};

const StubWlan kNoWlan;

Adapter adapter(const char *name, uint32_t index, uint32_t type, std::vector<UnicastAddress> addresses)
{
    Adapter a;
    a.friendly_name = name;
    a.if_index = a.ipv6_if_index = index;
    a.if_type = type;
    a.oper_status = OperStatusUp;
    a.unicast_addresses = std::move(addresses);
    a.physical_address = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, static_cast<uint8_t>(index)};
    return a;
}

}  // namespace

TEST(Selection, addressRules)
{
    using namespace origin;
    struct Case {
        const char *name;
        std::vector<UnicastAddress> addresses;
        const char *v4;  // expected, or null for absent
        const char *v6;
    };
    const std::vector<Case> cases = {
        {"a random suffix wins over a link-layer one listed first",
         {unicast("10.0.0.2", Dhcp, Dhcp, dad::Preferred), unicast("2001:db8::1:2ff:fe03:405", RouterAdvertisement, LinkLayerAddress, dad::Preferred),
          unicast("2001:db8::9a3c:1", RouterAdvertisement, Random, dad::Preferred)},
         "10.0.0.2", "2001:db8::9a3c:1"},
        {"a deprecated temporary address is skipped",
         {unicast("2001:db8::9a3c:1", RouterAdvertisement, Random, dad::Deprecated),
          unicast("2001:db8::1:2ff:fe03:405", RouterAdvertisement, LinkLayerAddress, dad::Preferred)},
         nullptr, "2001:db8::1:2ff:fe03:405"},
        {"tentative and deprecated IPv4 are not used",
         {unicast("10.0.0.2", Manual, Manual, dad::Tentative), unicast("10.0.0.3", Manual, Manual, dad::Deprecated)},
         nullptr, nullptr},
        {"manual, DHCPv6 and link-local IPv6 are never chosen",
         {unicast("2001:db8::5", Manual, Manual, dad::Preferred), unicast("2001:db8::6", Dhcp, Dhcp, dad::Preferred),
          unicast("fe80::1", WellKnown, LinkLayerAddress, dad::Preferred)},
         nullptr, nullptr},
        {"the first preferred IPv4 in system order",
         {unicast("10.0.0.9", Manual, Manual, dad::Duplicate), unicast("10.0.0.2", Manual, Manual, dad::Preferred),
          unicast("10.0.0.3", Manual, Manual, dad::Preferred)},
         "10.0.0.2", nullptr},
    };
    for (const Case &c : cases) {
        std::vector<Adapter> list = {adapter("lo", 1, iftype::Loopback, {}), adapter("eth0", 2, iftype::Ethernet, c.addresses)};
        NetworkInfo info = selectFrom(list, 2, 2, kNoWlan);
        EXPECT_EQ(info.ipv4.has_value(), c.v4 != nullptr) << c.name;
        EXPECT_EQ(info.ipv6.has_value(), c.v6 != nullptr) << c.name;
        if (c.v4 && info.ipv4) {
            EXPECT_EQ(info.ipv4->address, ip(c.v4)) << c.name;
        }
        if (c.v6 && info.ipv6) {
            EXPECT_EQ(info.ipv6->address, ip(c.v6)) << c.name;
        }
    }
}

TEST(Selection, interfaceFieldsAndTexts)
{
    std::vector<Adapter> list = {adapter("eth0", 2, iftype::Ethernet, {unicast("192.168.1.20", 1, 1, dad::Preferred)}),
                                 adapter("wlan0", 3, iftype::Wifi, {unicast("192.168.2.20", 1, 1, dad::Preferred)})};
    NetworkInfo viaEthernet = selectFrom(list, 2, std::nullopt, kNoWlan);
    ASSERT_TRUE(viaEthernet.ipv4);
    EXPECT_EQ(viaEthernet.ipv4->mac, "00:1a:2b:3c:4d:02");
    EXPECT_EQ(viaEthernet.ipv4->toString(), "eth0; 192.168.1.20; Ethernet; 2");
    EXPECT_EQ(describe(viaEthernet.ipv6), "None");
    NetworkInfo viaWifi = selectFrom(list, 3, std::nullopt, StubWlan(std::vector<uint8_t>{'H', 'o', 'm', 'e', 'N', 'e', 't'}));
    ASSERT_TRUE(viaWifi.ipv4);
    EXPECT_EQ(viaWifi.ipv4->toString(), "wlan0; 192.168.2.20; WiFi(HomeNet); 3");
    EXPECT_FALSE(viaEthernet.sameInterfaces(viaWifi));
    NetworkInfo otherNetwork = selectFrom(list, 3, std::nullopt, StubWlan(std::vector<uint8_t>{'C', 'a', 'f', 'e'}));
    EXPECT_FALSE(viaWifi.sameInterfaces(otherNetwork)) << "another network on the same interface is a change";
    NetworkInfo notConnected = selectFrom(list, 3, std::nullopt, kNoWlan);
    EXPECT_EQ(notConnected.ipv4->kind.toString(), "WiFi()") << "a failed query leaves the name empty";
    EXPECT_EQ(InterfaceKind::wifi({'H', 'o', 'm', 'e', 0xff, 'N'}).toString(), "WiFi(Home\xEF\xBF\xBDN)");
    EXPECT_NE(InterfaceKind::wifi({0xff}), InterfaceKind::wifi({0xfe})) << "names compare as bytes";
    list[0].physical_address.clear();
    EXPECT_EQ(selectFrom(list, 2, std::nullopt, kNoWlan).ipv4->mac, "");
}

// An nl80211 answer as the kernel sends it for NL80211_CMD_GET_INTERFACE on
// a connected station (the attributes and their order of `iw dev wlp2s0
// info`, little-endian, each attribute padded to 4 bytes), with the family
// id 0x22 that the controller handed out. Built by hand from the layouts of
// <linux/netlink.h>, <linux/genetlink.h> and <linux/nl80211.h>.
std::vector<uint8_t> interfaceAnswer(std::vector<uint8_t> ssidAttribute)
{
    std::vector<uint8_t> body = {
        0x07, 0x01, 0x00, 0x00,                                      // genl: NL80211_CMD_NEW_INTERFACE, version 1
        0x08, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00,              // IFINDEX 3
        0x0b, 0x00, 0x04, 0x00, 'w', 'l', 'p', '2', 's', '0', 0, 0,  // IFNAME "wlp2s0", padded
        0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,              // WIPHY 0
        0x08, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00,              // IFTYPE station
        0x0c, 0x00, 0x99, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0,           // WDEV 1 (u64)
        0x0a, 0x00, 0x06, 0x00, 0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0, 0,  // MAC, padded
        0x08, 0x00, 0x2e, 0x00, 0x05, 0x00, 0x00, 0x00,              // GENERATION 5
        0x05, 0x00, 0x53, 0x00, 0x00, 0, 0, 0,                       // 4ADDR off (u8), padded
    };
    body.insert(body.end(), ssidAttribute.begin(), ssidAttribute.end());
    body.insert(body.end(), {0x08, 0x00, 0x26, 0x00, 0x6c, 0x09, 0x00, 0x00});  // WIPHY_FREQ 2412
    const uint32_t length = static_cast<uint32_t>(16 + body.size());
    std::vector<uint8_t> answer = {
        static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0x00, 0x00,  // nlmsg_len
        0x22, 0x00, 0x00, 0x00,                                                      // type 0x22, no flags
        0x02, 0x00, 0x00, 0x00, 0x4d, 0x3c, 0x00, 0x00,                              // seq 2, port id
    };
    answer.insert(answer.end(), body.begin(), body.end());
    return answer;
}

TEST(Nl80211, interfaceAnswers)
{
    using Answer = std::variant<std::vector<uint8_t>, WlanError>;
    const std::vector<uint8_t> homeNet = {0x0b, 0x00, 0x34, 0x00, 'H', 'o', 'm', 'e', 'N', 'e', 't', 0};
    std::vector<uint8_t> longName = {0x2c, 0x00, 0x34, 0x00};  // 40 bytes claimed by a broken driver
    longName.resize(44, 'x');
    std::vector<uint8_t> overrun = {0x40, 0x00, 0x34, 0x00, 'H', 'o'};  // claims more than the message holds
    // An error message: errno ENODEV (19) for a request of 20 bytes.
    const std::vector<uint8_t> noDevice = {0x24, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x4d, 0x3c, 0, 0,
                                           0xed, 0xff, 0xff, 0xff, 0x14, 0, 0, 0, 0x22, 0, 0x01, 0, 0x02, 0, 0, 0,
                                           0x4d, 0x3c, 0, 0};
    std::vector<uint8_t> cutShort = interfaceAnswer(homeNet);
    cutShort.resize(30);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        uint16_t family;
        Answer expected;
    };
    const Case cases[] = {
        {"connected station", interfaceAnswer(homeNet), 0x22, std::vector<uint8_t>{'H', 'o', 'm', 'e', 'N', 'e', 't'}},
        {"not connected: no SSID attribute", interfaceAnswer({}), 0x22, WlanError::fromCode(5023)},
        {"a name past 32 bytes is cut", interfaceAnswer(longName), 0x22, std::vector<uint8_t>(32, 'x')},
        {"an attribute overrunning its message", interfaceAnswer(overrun), 0x22, WlanError::fromCode(87)},
        {"another family's message", interfaceAnswer(homeNet), 0x23, WlanError::fromCode(87)},
        {"no such device", noDevice, 0x22, WlanError::fromCode(1168)},
        {"cut short", cutShort, 0x22, WlanError::fromCode(87)},
        {"empty", {}, 0x22, WlanError::fromCode(87)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Nl80211WlanQuery::parseInterfaceAnswer(c.bytes, c.family), c.expected) << c.name;
}

// The real query on a link that is not wireless ends in an error (no
// nl80211 family, or no such wireless device), never in a name.
TEST(Nl80211, queryOfAWiredLinkGivesNoName)
{
    auto answer = Nl80211WlanQuery().currentSsid(if_nametoindex("lo"));
    EXPECT_TRUE(std::holds_alternative<WlanError>(answer));
}

TEST(Selection, dnsServersSortedAndMerged)
{
    Adapter eth = adapter("eth0", 2, iftype::Ethernet, {});
    eth.dns_servers = {ip("10.0.0.53"), ip("2001:db8::53")};
    eth.dns_suffix = "corp.example";
    Adapter other = adapter("eth1", 3, iftype::Ethernet, {});
    other.dns_servers = {ip("10.0.0.53"), ip("9.9.9.9")};
    Adapter same = other;
    same.friendly_name = "eth2";
    same.if_index = same.ipv6_if_index = 4;
    Adapter down = adapter("eth3", 5, iftype::Ethernet, {});
    down.dns_servers = {ip("1.1.1.1")};
    down.oper_status = OperStatusDown;
    Adapter loop = adapter("lo", 1, iftype::Loopback, {});
    loop.dns_servers = {ip("127.0.0.53")};
    NetworkInfo info = selectFrom({loop, eth, other, same, down}, 2, std::nullopt, kNoWlan);
    std::vector<DnsServer> expected = {
        {ip("9.9.9.9"), std::nullopt, false},
        {ip("10.0.0.53"), std::nullopt, false},  // no suffix sorts before a suffix
        {ip("10.0.0.53"), "corp.example", true},
        {ip("2001:db8::53"), "corp.example", true},
    };
    EXPECT_EQ(info.dns_servers, expected);
}

TEST(Errors, codesAndTexts)
{
    EXPECT_EQ(IpHelperError::fromCode(232).debug(), "NoData");
    EXPECT_EQ(IpHelperError::fromCode(1168).kind(), IpHelperError::Kind::NotFound);
    EXPECT_EQ(IpHelperError::fromCode(5).debug(), "Other(5)");
    EXPECT_EQ(WlanError::fromCode(5023).debug(), "InvalidState");
    EXPECT_EQ(WlanError::fromCode(1).debug(), "Other(1)");
}

namespace {

std::string macOf(const char *name)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq r{};
    std::snprintf(r.ifr_name, IFNAMSIZ, "%s", name);
    ::ioctl(fd, SIOCGIFHWADDR, &r);
    ::close(fd);
    const auto *b = reinterpret_cast<const uint8_t *>(r.ifr_hwaddr.sa_data);
    return formatMac(std::vector<uint8_t>(b, b + 6));
}

// The temporary address the kernel formed on a link of the namespace.
std::string temporaryAddress(const std::string &ns, const char *link)
{
    std::string out = run("ip -n " + ns + " -6 -o addr show dev " + link + " scope global temporary").first;
    std::size_t at = out.find("inet6 ");
    if (at == std::string::npos)
        return "";
    std::string rest = out.substr(at + 6);
    return rest.substr(0, rest.find('/'));
}

}  // namespace

TEST(NetworkInfoInNamespace, chosenInterfacesMatchThePreparedNetwork)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    struct Case {
        const char *name;
        bool slowDad;
        std::vector<std::string> commands;
        std::vector<std::pair<std::string, std::string>> advertise;  // link, prefix
        const char *v4Link;  // expected chosen link, or null
        const char *v4Address;
        const char *v6Link;  // expected link whose temporary address is chosen, or null
    };
    const std::vector<Case> cases = {
        {"IPv4 by the lowest metric, IPv6 from the router's advertisement", false,
         {"ip -n {ns} addr add 10.61.0.2/24 dev a0", "ip -n {ns} addr add 10.62.0.2/24 dev a1",
          "ip -n {ns} route add default via 10.61.0.1 dev a0 metric 100",
          "ip -n {ns} route add default via 10.62.0.1 dev a1 metric 200"},
         {{"b0", "2001:db8:61::"}}, "a0", "10.61.0.2", "a0"},
        {"the families choose their links separately", false,
         {"ip -n {ns} addr add 10.61.0.2/24 dev a0", "ip -n {ns} route add default via 10.61.0.1 dev a0"},
         {{"b1", "2001:db8:62::"}}, "a0", "10.61.0.2", "a1"},
        {"only a deprecated IPv4 address on the default link", false,
         {"ip -n {ns} addr add 10.61.0.2/24 dev a0 preferred_lft 0",
          "ip -n {ns} route add default via 10.61.0.1 dev a0"},
         {}, nullptr, nullptr, nullptr},
        {"only a manual IPv6 address on the default link", false,
         {"ip -n {ns} -6 addr add 2001:db8:61::5/64 dev a0 nodad",
          "ip -n {ns} -6 route add default via fe80::1 dev a0"},
         {}, nullptr, nullptr, nullptr},
        {"tentative addresses are not used", true, {}, {{"b0", "2001:db8:61::"}}, nullptr, nullptr, nullptr},
    };
    int serial = 0;
    for (const Case &c : cases) {
        NetnsPair net("ni" + std::to_string(getpid() % 100000) + "x" + std::to_string(serial++), c.slowDad);
        ASSERT_TRUE(net.ok()) << net.error();
        for (const std::string &command : c.commands) {
            auto [out, status] = run(expand(command, net.name()));
            ASSERT_EQ(status, 0) << command << ": " << out;
        }
        for (const auto &[link, prefix] : c.advertise)
            ASSERT_TRUE(net.advertise(link, prefix)) << c.name << ": no address from the advertisement";
        std::string expectedV6 = c.v6Link ? temporaryAddress(net.name(), c.v6Link) : "";
        if (c.v6Link) {
            ASSERT_FALSE(expectedV6.empty()) << c.name << ": no temporary address formed";
        }

        InNamespace inside(net.name());
        ASSERT_TRUE(inside.ok());
        auto result = select_network_interface(SystemPaths{"/nonexistent", "/nonexistent"});
        ASSERT_TRUE(std::holds_alternative<NetworkInfo>(result)) << c.name;
        const NetworkInfo &info = std::get<NetworkInfo>(result);
        ASSERT_EQ(info.ipv4.has_value(), c.v4Link != nullptr) << c.name << ": " << describe(info.ipv4);
        if (info.ipv4) {
            EXPECT_EQ(info.ipv4->name, c.v4Link) << c.name;
            EXPECT_EQ(info.ipv4->address, ip(c.v4Address)) << c.name;
            EXPECT_EQ(info.ipv4->kind, InterfaceKind::ethernet()) << c.name;
            EXPECT_EQ(info.ipv4->index, if_nametoindex(c.v4Link)) << c.name;
            EXPECT_EQ(info.ipv4->mac, macOf(c.v4Link)) << c.name;
        }
        ASSERT_EQ(info.ipv6.has_value(), c.v6Link != nullptr) << c.name << ": " << describe(info.ipv6);
        if (info.ipv6) {
            EXPECT_EQ(info.ipv6->name, c.v6Link) << c.name;
            EXPECT_EQ(info.ipv6->address, ip(expectedV6.c_str())) << c.name << ": the temporary address";
            EXPECT_EQ(info.ipv6->index, if_nametoindex(c.v6Link)) << c.name;
        }
    }
}

TEST(NetworkInfoInNamespace, dnsServersBelongToTheLinkThatRoutesThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    NetnsPair net("ni" + std::to_string(getpid() % 100000) + "d");
    ASSERT_TRUE(net.ok()) << net.error();
    for (const char *command : {"ip -n {ns} addr add 10.61.0.2/24 dev a0", "ip -n {ns} addr add 10.62.0.2/24 dev a1",
                                "ip -n {ns} route add default via 10.61.0.1 dev a0"})
        ASSERT_EQ(run(expand(command, net.name())).second, 0) << command;
    char path[] = "/tmp/ni-resolv-XXXXXX";
    int fd = mkstemp(path);
    const std::string resolv = "nameserver 10.62.0.53\nnameserver 10.61.0.53\nnameserver 127.0.0.53\n"
                               "nameserver 10.61.0.53\nsearch corp.example\n";
    ASSERT_EQ(::write(fd, resolv.data(), resolv.size()), static_cast<ssize_t>(resolv.size()));
    ::close(fd);
    std::vector<DnsServer> servers;
    {
        InNamespace inside(net.name());
        ASSERT_TRUE(inside.ok());
        auto result = select_network_interface(SystemPaths{path, "/nonexistent"});
        ASSERT_TRUE(std::holds_alternative<NetworkInfo>(result));
        servers = std::get<NetworkInfo>(result).dns_servers;
    }
    ::unlink(path);
    std::vector<DnsServer> expected = {{ip("10.61.0.53"), "corp.example", true},
                                       {ip("10.62.0.53"), "corp.example", false}};
    EXPECT_EQ(servers, expected) << "loopback servers are left out, duplicates merged";
}
