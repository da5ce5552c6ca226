// The receive path against a second engine playing the edge, joined in
// memory for the handshake and over loopback UDP for the data: a burst is
// delivered as one batch, and an unreadable packet inside it is dropped and
// logged without its bytes.
#include "CaptureSink.h"
#include "TestSupport.h"
#include "rt/Spawn.h"
#include "rt/win/Timer.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"
#include "wireguard/ReservedBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ruzi_proxy;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes copy(std::span<const std::uint8_t> s)
{
    return Bytes(s.begin(), s.end());
}

// Our tunnel and the edge's, with a completed handshake between them.
struct EnginePair {
    std::shared_ptr<wireguard::Tunnel> ours;
    std::unique_ptr<wireguard::Tunnel> edge;

    EnginePair()
    {
        wireguard::StaticSecret ourKey = wireguard::StaticSecret::generate();
        wireguard::StaticSecret edgeKey = wireguard::StaticSecret::generate();
        ours = std::shared_ptr<wireguard::Tunnel>(
            wireguard::Tunnel::create({ourKey, edgeKey.publicKey(), std::nullopt, std::nullopt, 1, nullptr, {}}));
        edge = wireguard::Tunnel::create({edgeKey, ourKey.publicKey(), std::nullopt, std::nullopt, 2, nullptr, {}});
        Bytes a(65535), b(65535);
        Bytes init = copy(ours->formatHandshakeInitiation(a, true).packet);
        Bytes response = copy(edge->decapsulate({}, init, b).packet);
        Bytes confirm = copy(ours->decapsulate({}, response, a).packet);
        edge->decapsulate({}, confirm, b);
    }

    // The datagram the edge sends for one IP packet, routing id set.
    Bytes datagramFor(const Bytes &packet, const std::array<std::uint8_t, 3> &routingId)
    {
        Bytes out(65535);
        wireguard::TunnelResult r = edge->encapsulate(packet, out);
        Bytes datagram = copy(r.packet);
        wireguard::writeReservedBytes(datagram, routingId);
        return datagram;
    }
};

// An IPv4 packet of `size` bytes with the given protocol, its payload
// filled with `fill`; `claimed` overrides the total length field.
Bytes ipv4(std::size_t size, std::uint8_t protocol, char fill, std::optional<std::size_t> claimed = {})
{
    Bytes p(size, static_cast<std::uint8_t>(fill));
    std::fill_n(p.begin(), 20, 0);
    std::size_t total = claimed.value_or(size);
    p[0] = 0x45;
    p[2] = static_cast<std::uint8_t>(total >> 8);
    p[3] = static_cast<std::uint8_t>(total);
    p[8] = 64;
    p[9] = protocol;
    p[12] = 10, p[15] = 1, p[16] = 10, p[19] = 2;
    return p;
}

class Captured final : public PacketDelivery {
public:
    explicit Captured(std::shared_ptr<std::vector<Bytes>> into) : m_into(std::move(into)) {}
    urt::Async<void> deliver_packets(std::span<std::uint8_t> batch) override
    {
        m_into->push_back(copy(batch));
        co_return;
    }

private:
    std::shared_ptr<std::vector<Bytes>> m_into;
};

// Queues the datagrams on our socket first, then runs the receive path until
// it has delivered something (bounded).
urt::Async<std::vector<Bytes>> receiveBurst(std::shared_ptr<ProxyContext> context, std::vector<Bytes> datagrams)
{
    auto batches = std::make_shared<std::vector<Bytes>>();
    int edge = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in edgeAddress{};
    edgeAddress.sin_family = AF_INET;
    edgeAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof edgeAddress;
    ::bind(edge, reinterpret_cast<sockaddr *>(&edgeAddress), sizeof edgeAddress);
    ::getsockname(edge, reinterpret_cast<sockaddr *>(&edgeAddress), &length);
    urt::Result<urt::net::udp::UdpSocket> ours =
        urt::net::udp::UdpSocket::bind(*urt::net::SocketAddress::parse("127.0.0.1:0"));
    (void)ours->connect(*urt::net::SocketAddress::parse("127.0.0.1:" + std::to_string(ntohs(edgeAddress.sin_port))));
    sockaddr_in oursAddress{};
    oursAddress.sin_family = AF_INET;
    oursAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    oursAddress.sin_port = htons(ours->localAddress()->port());
    for (const Bytes &d : datagrams)
        ::sendto(edge, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&oursAddress), sizeof oursAddress);
    TaskHandle task = urt::rt::spawn(process_net_packets(context, ours->share(), std::make_unique<Captured>(batches)));
    for (int i = 0; i < 250 && batches->empty(); ++i) {
        urt::rt::win::Timer t = urt::rt::win::Timer::after(20ms);
        co_await t;
    }
    std::move(task).cancel();
    ::close(edge);
    co_return *batches;
}

TEST(NetPackets, burstIsOneBatchAndTheUnreadablePacketIsDroppedUnseen)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Error);
    EnginePair engines;
    const std::array<std::uint8_t, 3> routingId{7, 8, 9};
    auto context = std::make_shared<ProxyContext>(ProxyContext{engines.ours, ProxyStatusCallback(nullptr, nullptr),
                                                               nullptr, {}, {}, routingId, {}, {}, nullptr});
    Bytes first = ipv4(40000, 17, 'a');
    Bytes unreadable = ipv4(30, 6, 'S'); // claims TCP but has no room for its header
    Bytes third = ipv4(40000, 17, 'c');
    std::vector<Bytes> batches = urt::test::runOnRuntime(
        receiveBurst(context, {engines.datagramFor(first, routingId), engines.datagramFor(unreadable, routingId),
                               engines.datagramFor(third, routingId)}),
        "RUZI PROXY");
    ASSERT_EQ(batches.size(), 1u);
    Bytes expected = first;
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_TRUE(batches[0] == expected) << batches[0].size();
    std::vector<std::string> lines = capture->messages("ruzi_proxy");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Invalid IP packet transport header truncated 30 bytes, version 4, header length 20, total "
                        "length 30, protocol 6");
}

} // namespace
