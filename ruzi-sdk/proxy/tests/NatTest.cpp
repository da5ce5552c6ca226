// The Nat without a tunnel: batches handed to it directly, the stack's output
// taken off the virtual link, clients on loopback.
#include "net/tcp/TcpListener.h"
#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "packet/UdpHeader.h"
#include "ruzi_proxy/nat/Nat.h"
#include "stack/ProcessEthernetPacket.h"
#include "support/Scapy.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace ruzi_proxy::nat {
namespace {

using namespace std::chrono_literals;
using proxy::ConnectionKey;
using urt::Async;
using urt::net::IpAddress;
using urt::net::SocketAddress;
using urt::net::udp::UdpSocket;

const IpAddress kStackV4 = *IpAddress::parse("10.7.0.2");

class NoWaker final : public proxy::SocketWaker {
    void wake() override {}
};

struct UdpClient {
    UdpSocket client;
    UdpSocket relay;
};

UdpClient udpAssociation()
{
    auto client = UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
    auto relay = UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
    EXPECT_TRUE(relay->connect(*client->localAddress()).ok());
    return UdpClient{std::move(client.value()), std::move(relay.value())};
}

struct Fixture {
    std::shared_ptr<proxy::NetStack> stack =
        proxy::NetStack::create(kStackV4, *IpAddress::parse("fd00:7::2"), urt::signal::Signal::create());
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::optional<proxy::NewSocketSender> announce;
    std::optional<Nat> nat;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65535);

    Fixture()
    {
        auto [tx, rx] = urt::rt::unbounded::channel<std::unique_ptr<proxy::NewSocket>>();
        announce.emplace(std::move(tx));
        nat.emplace(stack, std::move(rx), [this] { return now; });
    }
    // Announces the association; returns the client's port.
    uint16_t associate(UdpClient &association)
    {
        announce->send(proxy::NewSocket::ofUdp(association.relay.share()));
        return association.client.localAddress()->port();
    }
    proxy::SocketHandle open(const ConnectionKey &key)
    {
        auto handle = stack->openTcp(key, 65536, [](proxy::SocketHandle) { return std::make_unique<NoWaker>(); },
                                     [] {});
        EXPECT_TRUE(handle.ok());
        return handle.ok() ? *handle : 0;
    }
    // The sequence number of the next SYN the stack sends.
    std::optional<uint32_t> takeSyn()
    {
        for (;;) {
            auto out = proxy::processEthernetPacket(*stack, buffer);
            auto *p = std::get_if<proxy::EthernetPacket>(&out);
            if (!p)
                return std::nullopt;
            auto ip = proxy::packet::IpPacket::parse(std::span<const uint8_t>(buffer.data(), p->length));
            auto tcp = proxy::packet::TcpHeader::parse(ip->payload());
            if (tcp && tcp->has(proxy::packet::TcpHeader::Syn))
                return tcp->sequence();
        }
    }
};

std::vector<uint8_t> tcpSegment(const SocketAddress &from, uint16_t toPort, uint8_t flags, uint32_t ack,
                                uint16_t window)
{
    std::vector<uint8_t> p(40, 0);
    proxy::packet::writeIpv4Header(std::span<uint8_t, 20>(p.data(), 20), from.ip(), kStackV4,
                                   proxy::packet::kProtocolTcp, 64, 20);
    proxy::packet::writeBigEndian16(&p[20], from.port());
    proxy::packet::writeBigEndian16(&p[22], toPort);
    p[27] = 100;  // sequence number
    p[28] = static_cast<uint8_t>(ack >> 24);
    p[29] = static_cast<uint8_t>(ack >> 16);
    p[30] = static_cast<uint8_t>(ack >> 8);
    p[31] = static_cast<uint8_t>(ack);
    p[32] = 0x50;
    p[33] = flags;
    proxy::packet::writeBigEndian16(&p[34], window);
    proxy::packet::TcpHeader::updateChecksum(*proxy::packet::IpPacket::parse(p), p);
    return p;
}

std::vector<uint8_t> udpPacket(const SocketAddress &from, uint16_t toPort, const std::string &payload)
{
    std::vector<uint8_t> p(28 + payload.size());
    std::copy(payload.begin(), payload.end(), p.begin() + 28);
    proxy::packet::writeIpv4Header(std::span<uint8_t, 20>(p.data(), 20), from.ip(), kStackV4,
                                   proxy::packet::kProtocolUdp, 64, 8 + payload.size());
    proxy::packet::UdpHeader::write(std::span<uint8_t>(p).subspan(20), from.ip(), kStackV4, from.port(), toPort);
    return p;
}

constexpr uint8_t kSynAck = proxy::packet::TcpHeader::Syn | proxy::packet::TcpHeader::Ack;

TEST(NatTest, passesTheFarSidesOwnWindowToTheStack)
{
    urt::test::runOnRuntime([]() -> Async<void> {
        Fixture f;
        SocketAddress remote = *SocketAddress::parse("93.184.216.34:443");
        ConnectionKey key{40000, remote};
        proxy::SocketHandle handle = f.open(key);
        std::optional<uint32_t> iss = f.takeSyn();
        EXPECT_TRUE(iss);
        std::vector<uint8_t> synAck = tcpSegment(remote, 40000, kSynAck, *iss + 1, 1000);
        co_await f.nat->deliverPackets(synAck);
        auto guard = f.stack->lock();
        proxy::TcpSocket &socket = f.stack->sockets().tcp(handle);
        EXPECT_EQ(socket.state(), proxy::TcpState::Established);
        EXPECT_EQ(socket.peerWindow(), 1000u);
    }());
}

// Two clients behind the same source port, towards different servers: a
// SYN-ACK acknowledging nothing ends only the connection it names.
TEST(NatTest, keysConnectionsByTheirFullAddressPair)
{
    urt::test::runOnRuntime([]() -> Async<void> {
        Fixture f;
        auto listener = urt::net::tcp::TcpListener::bind(*SocketAddress::parse("127.0.0.1:0"));
        std::vector<urt::net::tcp::TcpStream> ours;  // the client ends, kept open
        SocketAddress first = *SocketAddress::parse("192.0.2.1:443");
        SocketAddress second = *SocketAddress::parse("192.0.2.2:443");
        for (const SocketAddress &server : {first, second}) {
            auto connected = co_await urt::net::tcp::TcpStream::connect(*listener->localAddress());
            auto accepted = co_await listener->accept();
            ours.push_back(std::move(connected.value()));
            ConnectionKey key{4242, server};
            f.open(key);
            f.announce->send(proxy::NewSocket::ofTcp(key, std::move(accepted->first)));
        }
        f.takeSyn();
        std::vector<uint8_t> ending = tcpSegment(first, 4242, kSynAck, 0, 65535);
        co_await f.nat->deliverPackets(ending);
        EXPECT_EQ(f.nat->tcpClientCount(), 1u);
        auto guard = f.stack->lock();
        EXPECT_EQ(f.stack->portHandles().count(ConnectionKey{4242, first}), 0u);
        EXPECT_EQ(f.stack->portHandles().count(ConnectionKey{4242, second}), 1u);
    }());
}

TEST(NatTest, udpAssociationsEndWhenIdleAndKeepTheirPort)
{
    urt::test::runOnRuntime([]() -> Async<void> {
        Fixture f;
        UdpClient a = udpAssociation();
        uint16_t port = f.associate(a);
        // Another client address with the same port is refused.
        auto other = UdpSocket::bind(*SocketAddress::parse("127.0.0.1:0"));
        EXPECT_TRUE(other->connect(SocketAddress(*IpAddress::parse("127.0.0.2"), port)).ok());
        f.announce->send(proxy::NewSocket::ofUdp(std::move(other.value())));

        SocketAddress server = *SocketAddress::parse("10.7.0.1:53");
        std::vector<uint8_t> answer = udpPacket(server, port, "answer");
        co_await f.nat->deliverPackets(answer);
        EXPECT_EQ(f.nat->udpRelayCount(), 1u);
        std::vector<uint8_t> got(64);
        auto n = co_await a.client.recv(got);
        EXPECT_TRUE(n.ok());
        got.resize(n.ok() ? *n : 0);
        EXPECT_EQ(proxy::test::toHex(got), "000000010a0700010035" + proxy::test::toHex(std::vector<uint8_t>(
                                                                        {'a', 'n', 's', 'w', 'e', 'r'})));

        f.now += Nat::kUdpIdleTimeout - 1s;
        co_await f.nat->deliverPackets({});
        EXPECT_EQ(f.nat->udpRelayCount(), 1u) << "still within the idle time";
        f.now += 1s;
        co_await f.nat->deliverPackets({});
        EXPECT_EQ(f.nat->udpRelayCount(), 0u);
    }());
}

TEST(NatTest, aBatchEndsAtAPacketThatClaimsTooMuch)
{
    urt::test::runOnRuntime([]() -> Async<void> {
        Fixture f;
        UdpClient a = udpAssociation();
        uint16_t port = f.associate(a);
        SocketAddress server = *SocketAddress::parse("10.7.0.1:53");
        std::vector<uint8_t> batch = udpPacket(server, port, "first");
        std::vector<uint8_t> zero(20, 0);
        zero[0] = 0x45;  // total length 0: never advances
        std::vector<uint8_t> cut = udpPacket(server, port, "cut short");
        cut.resize(cut.size() - 1);
        // A zero length stops the walk wherever it is; a short packet can
        // only be the last one.
        for (auto *tail : {&zero, &cut}) {
            std::vector<uint8_t> b = batch;
            b.insert(b.end(), tail->begin(), tail->end());
            if (tail == &zero)
                b.insert(b.end(), batch.begin(), batch.end());  // never reached
            co_await f.nat->deliverPackets(b);
            std::vector<uint8_t> got(64);
            auto n = co_await a.client.recv(got);
            EXPECT_TRUE(n.ok() && *n == 10 + 5);
            EXPECT_FALSE(a.client.tryRecv(got).ok()) << "nothing after the bad packet";
        }
    }());
}

}  // namespace
}  // namespace ruzi_proxy::nat
