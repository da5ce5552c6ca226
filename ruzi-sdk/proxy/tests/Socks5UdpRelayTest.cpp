// SOCKS5 UDP relay datagrams to tunnel packets and back, with scapy as the
// decoder of what was built.
#include "packet/UdpHeader.h"
#include "relay/Socks5UdpRelay.h"
#include "support/Scapy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace proxy {
namespace {

using test::fromHex;
using test::toHex;
using urt::net::IpAddress;
using urt::net::SocketAddress;
using urt::net::udp::UdpSocket;

const IpAddress kV4 = *IpAddress::parse("10.7.0.2");
const IpAddress kV6 = *IpAddress::parse("fd00:7::2");

std::vector<uint8_t> header(uint8_t atyp, const std::string &address, uint16_t port, uint8_t frag = 0)
{
    std::vector<uint8_t> h = {0, 0, frag, atyp};
    if (!address.empty()) {
        IpAddress ip = *IpAddress::parse(address);
        if (ip.isV4()) {
            auto b = ip.v4Bytes();
            h.insert(h.end(), b.begin(), b.end());
        } else {
            h.insert(h.end(), ip.v6Bytes().begin(), ip.v6Bytes().end());
        }
    }
    h.push_back(static_cast<uint8_t>(port >> 8));
    h.push_back(static_cast<uint8_t>(port));
    return h;
}

std::vector<uint8_t> withPayload(std::vector<uint8_t> h, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        h.push_back(static_cast<uint8_t>('a' + i % 26));
    return h;
}

class Socks5UdpRelayTest : public ::testing::Test {
protected:
    // A relay socket connected to the client's address, as the proxy holds it.
    UdpSocket relay = [] {
        auto r = UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
        EXPECT_TRUE(r->connect(*SocketAddress::parse("127.0.0.1:5353")).ok());
        return std::move(r.value());
    }();
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kRelayBufferLength);
};

TEST_F(Socks5UdpRelayTest, convertsDatagramsIntoTunnelPackets)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        const char *destination;
        std::size_t payload;
    } cases[] = {
        {"ipv4 header only", header(1, "10.7.0.1", 53), "10.7.0.1", 0},
        {"ipv4 fragment number kept out", withPayload(header(1, "8.8.8.8", 53, 5), 300), "8.8.8.8", 300},
        {"ipv6", withPayload(header(4, "2001:db8::53", 53), 777), "2001:db8::53", 777},
    };
    std::string packets;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto length = socks5UdpRelay(relay, buffer, kV4, kV6, c.datagram);
        ASSERT_TRUE(length.ok()) << length.error().describe();
        EXPECT_EQ(*length, c.datagram.size() + (c.datagram[3] == 1 ? 18 : 26));
        packets += toHex(std::span<const uint8_t>(buffer.data(), *length)) + "\n";
    }
    auto decoded = test::scapy("check", packets);
    ASSERT_EQ(decoded.size(), std::size(cases));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto f = test::fields(decoded[i][0]);
        bool v4 = f["version"] == "4";
        EXPECT_EQ(f["src"], v4 ? "10.7.0.2" : "fd00:7::2");
        EXPECT_EQ(f["dst"], cases[i].destination);
        EXPECT_EQ(f["sport"], "5353") << "the client's own port";
        EXPECT_EQ(f["dport"], "53");
        EXPECT_EQ(f["udp_len"], std::to_string(8 + cases[i].payload));
        EXPECT_EQ(f["payload"], toHex(std::span(cases[i].datagram).subspan(v4 ? 10 : 22)));
        EXPECT_EQ(f["l4_checksum_ok"], "1");
        EXPECT_EQ(v4 ? f["ttl"] : f["hlim"], "128");
        if (v4) {
            EXPECT_EQ(f["ip_checksum_ok"], "1");
            EXPECT_EQ(f["df"], "1");
            EXPECT_EQ(f["id"], "0");
        }
    }
}

TEST_F(Socks5UdpRelayTest, refusesWhatItCannotConvert)
{
    std::vector<uint8_t> huge = withPayload(header(4, "2001:db8::53", 53), kRelayBufferLength - 18 - 22);
    std::vector<uint8_t> badReserved = header(1, "10.7.0.1", 53);
    badReserved[1] = 1;
    struct Case {
        const char *name;
        std::vector<uint8_t> datagram;
        const char *error;
    } cases[] = {
        {"shorter than a header", {0, 0, 0, 1, 10, 7, 0, 1, 0}, "Invalid SOCKS5 UDP relay header"},
        {"reserved bytes set", badReserved, "Invalid SOCKS5 UDP relay header"},
        {"domain name", withPayload(header(3, "", 53), 12), "Unsupported address in SOCKS5 UDP relay header"},
        {"ipv6 shorter than its header", withPayload(header(1, "10.7.0.1", 53), 5),
         "Unsupported address in SOCKS5 UDP relay header"},
        {"no room to grow", huge, "Insufficient buffer space"},
    };
    cases[3].datagram[3] = 4;  // 15 bytes claiming an IPv6 address
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto length = socks5UdpRelay(relay, buffer, kV4, kV6, c.datagram);
        ASSERT_FALSE(length.ok());
        EXPECT_EQ(length.error().message(), c.error);
        EXPECT_EQ(length.error().kind(), urt::IoError::Kind::Other);
    }
}

TEST_F(Socks5UdpRelayTest, readsTheDatagramFromTheRelaySocket)
{
    auto empty = socks5UdpRelay(relay, buffer, kV4, kV6, {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().kind(), urt::IoError::Kind::WouldBlock);

    int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(5354);
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
    auto fresh = UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(fresh->localAddress()->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<uint8_t> datagram = withPayload(header(1, "10.7.0.1", 53), 4);
    ASSERT_EQ(::sendto(client, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    ::close(client);
    auto length = socks5UdpRelay(*fresh, buffer, kV4, kV6, {});
    ASSERT_TRUE(length.ok());
    auto decoded = test::fields(test::scapy("check", toHex(std::span(buffer).first(*length)) + "\n")[0][0]);
    EXPECT_EQ(decoded["sport"], "5354") << "the source port of the datagram read";
    EXPECT_EQ(decoded["l4_checksum_ok"], "1");
}

TEST(RelayHeaderTest, turnsTunnelPacketsIntoDatagramsInPlace)
{
    for (const auto &c : test::scapy("packets")) {
        auto want = test::fields(c[2]);
        if (want["protocol"] != "17")
            continue;
        SCOPED_TRACE(c[0]);
        std::vector<uint8_t> bytes = fromHex(c[1]);
        auto packet = packet::IpPacket::parse(bytes);
        ASSERT_TRUE(packet);
        auto udp = packet::UdpHeader::parse(packet->payload());
        std::vector<uint8_t> payload(packet->payload().begin() + 8, packet->payload().end());
        std::size_t start = writeRelayHeader(bytes, *packet, udp->sourcePort());
        std::vector<uint8_t> expected = header(packet->version() == 4 ? 1 : 4, want["src"],
                                               static_cast<uint16_t>(std::stoi(want["sport"])));
        expected.insert(expected.end(), payload.begin(), payload.end());
        EXPECT_EQ(toHex(std::span(bytes).subspan(start)), toHex(expected));
    }
}

}  // namespace
}  // namespace proxy
