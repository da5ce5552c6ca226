// The link output: what was queued goes out as one batch, in order, when
// the stack thread flushes or a batch is full; a failure ends it and is
// reported to the caller; and the product's writer, whose datagrams a second
// engine opens on loopback.
#include "WinCodes.h"
#include "link/LinkOutput.h"
#include "loop/EdgeWriter.h"
#include "loop/ProxyLoop.h"
#include "wireguard/ReservedBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace proxy {
namespace {

// Records the first byte of every packet of every batch; fails when told.
class RecordingWriter : public LinkWriter {
public:
    std::optional<urt::IoError> failWith;
    std::vector<std::vector<uint8_t>> batches;

    urt::Result<void> writeBatch(std::span<const std::span<const uint8_t>> packets) override
    {
        std::vector<uint8_t> firstBytes;
        for (auto p : packets)
            firstBytes.push_back(p[0]);
        batches.push_back(firstBytes);
        if (failWith)
            return *failWith;
        return {};
    }
};

std::vector<uint8_t> packetNumbered(uint8_t n) { return std::vector<uint8_t>(100, n); }

TEST(LinkOutput, queuedPacketsGoOutAsOneBatchInOrder)
{
    auto owned = std::make_unique<RecordingWriter>();
    RecordingWriter &writer = *owned;
    LinkOutput output(std::move(owned));
    ASSERT_TRUE(output.flush()) << "nothing queued, nothing written";
    EXPECT_TRUE(writer.batches.empty());
    // A full batch goes at once; the rest waits for the flush.
    constexpr std::size_t kPackets = LinkOutput::kBatchLimit + 44;
    for (std::size_t n = 0; n < kPackets; ++n) {
        std::vector<uint8_t> packet = packetNumbered(static_cast<uint8_t>(n));
        ASSERT_TRUE(output.push(packet));
        packet.assign(packet.size(), 0xee);  // the output keeps its own copy
    }
    ASSERT_EQ(writer.batches.size(), 1u);
    EXPECT_FALSE(output.empty());
    ASSERT_TRUE(output.flush());
    EXPECT_TRUE(output.empty());
    ASSERT_EQ(writer.batches.size(), 2u);
    EXPECT_EQ(writer.batches[0].size(), LinkOutput::kBatchLimit);
    EXPECT_EQ(writer.batches[1].size(), 44u);
    std::vector<uint8_t> all;
    for (auto &b : writer.batches)
        all.insert(all.end(), b.begin(), b.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<uint8_t>(i)) << "order kept";
}

TEST(LinkOutput, aFailureEndsTheOutputAndIsReported)
{
    auto owned = std::make_unique<RecordingWriter>();
    RecordingWriter &writer = *owned;
    writer.failWith = urt::IoError::os(cport::win::WSAECONNREFUSED);
    LinkOutput output(std::move(owned));
    ASSERT_TRUE(output.push(packetNumbered(1)));
    urt::Result<void> written = output.flush();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), urt::IoError::os(cport::win::WSAECONNREFUSED));
    ASSERT_TRUE(output.failure());
    EXPECT_FALSE(output.push(packetNumbered(2))) << "nothing more is taken";
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(writer.batches.size(), 1u) << "the writer is not called again";
}

TEST(LinkOutput, onlyALostNetworkIsPassedOver)
{
    using namespace cport::win;
    for (uint32_t code : {WSAENETDOWN, WSAENETUNREACH, WSAEHOSTUNREACH, WSAEADDRNOTAVAIL, WSAENOBUFS})
        EXPECT_TRUE(networkResourceGone(urt::IoError::os(code))) << code;
    for (uint32_t code : {WSAECONNREFUSED, WSAECONNRESET, uint32_t{101}})
        EXPECT_FALSE(networkResourceGone(urt::IoError::os(code))) << code;
}

int udpSocketOnLoopback(uint16_t *port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length);
    *port = ntohs(at.sin_port);
    return fd;
}

void connectTo(int fd, uint16_t port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
}

// More packets than one sendmmsg call takes reach a real peer engine, each
// as its own datagram with the routing id, in order.
TEST(EdgeWriter, aBatchReachesThePeerEngineInOrder)
{
    using namespace wireguard;
    auto clock = std::make_shared<ManualClock>();
    StaticSecret ours = StaticSecret::generate(), theirs = StaticSecret::generate();
    auto tunnel = std::shared_ptr<Tunnel>(Tunnel::create({ours, theirs.publicKey(), std::nullopt, std::nullopt, 1, clock, {}}));
    auto peer = Tunnel::create({theirs, ours.publicKey(), std::nullopt, std::nullopt, 2, clock, {}});
    std::vector<uint8_t> a(2048), b(2048);
    const uint8_t source[4] = {};
    TunnelResult init = tunnel->formatHandshakeInitiation(a, true);
    TunnelResult response = peer->decapsulate(source, init.packet, b);
    TunnelResult confirm = tunnel->decapsulate(source, response.packet, a);
    peer->decapsulate(source, confirm.packet, b);

    uint16_t ourPort = 0, edgePort = 0;
    int edge = udpSocketOnLoopback(&edgePort);
    int our = udpSocketOnLoopback(&ourPort);
    connectTo(our, edgePort);
    int size = 4 << 20;
    ::setsockopt(edge, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const std::array<uint8_t, 3> routingId = {7, 8, 9};
    EdgeWriter writer(tunnel, routingId, our);
    ::close(our);  // the writer sends on its own descriptor

    constexpr std::size_t kPackets = EdgeWriter::kBatch * 2 + 5;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::span<const uint8_t>> spans;
    for (std::size_t i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> p(60 + i, static_cast<uint8_t>(i));
        p[0] = 0x45;
        p[2] = static_cast<uint8_t>(p.size() >> 8);
        p[3] = static_cast<uint8_t>(p.size());
        packets.push_back(std::move(p));
    }
    for (auto &p : packets)
        spans.emplace_back(p);
    ASSERT_TRUE(writer.writeBatch(spans));

    timeval wait{5, 0};
    ::setsockopt(edge, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (std::size_t i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> datagram(2048), plain(2048);
        ssize_t n = ::recv(edge, datagram.data(), datagram.size(), 0);
        ASSERT_GT(n, 4) << "datagram " << i;
        datagram.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(std::vector<uint8_t>(datagram.begin() + 1, datagram.begin() + 4), std::vector<uint8_t>({7, 8, 9}));
        clearReservedBytes(datagram);
        TunnelResult opened = peer->decapsulate(source, datagram, plain);
        ASSERT_EQ(opened.action, Action::WriteToTunnelV4) << "datagram " << i;
        EXPECT_TRUE(std::equal(opened.packet.begin(), opened.packet.end(), packets[i].begin(), packets[i].end()))
            << "datagram " << i;
    }
    ::close(edge);
}

}  // namespace
}  // namespace proxy
