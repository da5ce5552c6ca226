// The stack on its virtual link without a tunnel: what lwIP sends and how the
// link answers it.
#include "packet/Checksum.h"
#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "stack/NetStack.h"
#include "stack/ProcessEthernetPacket.h"
#include "support/Scapy.h"

#include <gtest/gtest.h>

namespace proxy {
namespace {

using urt::net::IpAddress;
using urt::net::SocketAddress;

class CountingWaker final : public SocketWaker {
public:
    explicit CountingWaker(int &wakes) : wakes_(wakes) {}
    void wake() override { ++wakes_; }

private:
    int &wakes_;
};

class NetStackTest : public ::testing::Test {
protected:
    std::shared_ptr<NetStack> stack =
        NetStack::create(*IpAddress::parse("10.7.0.2"), *IpAddress::parse("fd00:7::2"), urt::signal::Signal::create());
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65535);
    int wakes = 0;

    urt::Result<SocketHandle> open(const char *remote, uint16_t port, bool *registered = nullptr)
    {
        ConnectionKey key{port, *SocketAddress::parse(remote)};
        return stack->openTcp(
            key, 65536, [&](SocketHandle) { return std::make_unique<CountingWaker>(wakes); },
            [&] {
                if (registered)
                    *registered = true;
            });
    }
    // Every IP packet the link hands out until the stack goes idle.
    std::vector<std::vector<uint8_t>> drain()
    {
        std::vector<std::vector<uint8_t>> packets;
        for (;;) {
            EthernetOutput out = processEthernetPacket(*stack, buffer);
            auto *p = std::get_if<EthernetPacket>(&out);
            if (!p)
                return packets;
            packets.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(p->length));
        }
    }
    // An IPv4 TCP segment from the far end 10.7.0.1:9000 to the stack's port.
    static std::vector<uint8_t> fromFarEnd(uint16_t port, uint32_t seq, uint32_t ack, uint8_t flags,
                                           std::size_t payload)
    {
        IpAddress from = *IpAddress::parse("10.7.0.1"), to = *IpAddress::parse("10.7.0.2");
        std::vector<uint8_t> p(packet::kIpv4HeaderLength + 20 + payload, 'x');
        packet::writeIpv4Header(std::span<uint8_t, packet::kIpv4HeaderLength>(p.data(), packet::kIpv4HeaderLength),
                                from, to, packet::kProtocolTcp, 64, 20 + payload);
        uint8_t *tcp = p.data() + packet::kIpv4HeaderLength;
        packet::writeBigEndian16(tcp, 9000);
        packet::writeBigEndian16(tcp + 2, port);
        for (int i = 0; i < 4; ++i) {
            tcp[4 + i] = static_cast<uint8_t>(seq >> (24 - 8 * i));
            tcp[8 + i] = static_cast<uint8_t>(ack >> (24 - 8 * i));
        }
        tcp[12] = 5 << 4;
        tcp[13] = flags;
        packet::writeBigEndian16(tcp + 14, 65535);
        packet::writeBigEndian16(tcp + 16, 0);
        packet::writeBigEndian16(tcp + 18, 0);
        packet::writeBigEndian16(tcp + 16, packet::transportChecksum(from, to, packet::kProtocolTcp,
                                                                     std::span<const uint8_t>(tcp, 20 + payload)));
        return p;
    }
    // Segments put on the link together and taken in by one poll, as one
    // batch from the tunnel is.
    void injectBatch(const std::vector<std::vector<uint8_t>> &packets)
    {
        auto guard = stack->lock();
        for (const std::vector<uint8_t> &ip : packets) {
            Frame frame(14 + ip.size());
            VirtualDevice::writeInboundHeader(frame.data(), 4);
            std::copy(ip.begin(), ip.end(), frame.begin() + 14);
            stack->device().receive(std::move(frame));
        }
        stack->poll();
    }
    void inject(const std::string &hexPacket)
    {
        std::vector<uint8_t> ip = test::fromHex(hexPacket);
        Frame frame(14 + ip.size());
        VirtualDevice::writeInboundHeader(frame.data(), ip[0] >> 4);
        std::copy(ip.begin(), ip.end(), frame.begin() + 14);
        auto guard = stack->lock();
        stack->device().receive(std::move(frame));
        stack->poll();
    }
};

TEST_F(NetStackTest, resolvesThroughThePeerAndSendsTheSyn)
{
    struct Case {
        const char *remote;
        uint16_t port;
        int version;
    } cases[] = {{"93.184.216.34:443", 40000, 4}, {"[2001:db8::1]:80", 40001, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remote);
        bool registered = false;
        ASSERT_TRUE(open(c.remote, c.port, &registered).ok());
        EXPECT_TRUE(registered);
        auto packets = drain();
        ASSERT_EQ(packets.size(), 1u) << "only the SYN reaches the tunnel";
        auto ip = packet::IpPacket::parse(packets[0]);
        ASSERT_TRUE(ip);
        EXPECT_EQ(ip->version(), c.version);
        EXPECT_EQ(ip->destination().toString(), SocketAddress::parse(c.remote)->ip().toString());
        auto tcp = packet::TcpHeader::parse(ip->payload());
        ASSERT_TRUE(tcp);
        EXPECT_EQ(tcp->flags(), packet::TcpHeader::Syn);
        EXPECT_EQ(tcp->sourcePort(), c.port);
        EXPECT_TRUE(packet::TcpHeader::verifyChecksum(*ip));
    }
}

TEST_F(NetStackTest, keepsIcmpv6OnTheLinkButPassesIcmpv4)
{
    drain();  // the start-up solicitation
    // Echo requests to the stack: it answers both.
    inject("4500005400004000400126990a0700010a0700020800f7ff00000000" + std::string(56 * 2, '0'));
    auto v4 = drain();
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0][9], 1);  // ICMP echo reply
    EXPECT_EQ(v4[0][20], 0);
    inject("6000000000083a40fd000007000000000000000000000001fd000007000000000000000000000002800085aa00000000");
    EXPECT_TRUE(drain().empty());
}

TEST_F(NetStackTest, refusesASecondConnectionWithTheSameAddressPair)
{
    ASSERT_TRUE(open("93.184.216.34:443", 40000).ok());
    bool registered = false;
    auto second = open("93.184.216.34:443", 40000, &registered);
    EXPECT_FALSE(second.ok());
    EXPECT_FALSE(registered);
    EXPECT_TRUE(open("93.184.216.35:443", 40000).ok()) << "another destination from the same port";
}

TEST_F(NetStackTest, aClosedSocketIsFreedOnceItsWakerWasHandled)
{
    auto handle = open("93.184.216.34:443", 40000);
    ASSERT_TRUE(handle.ok());
    drain();
    auto guard = stack->lock();
    ConnectionKey key{40000, *SocketAddress::parse("93.184.216.34:443")};
    EXPECT_EQ(stack->sockets().count(*handle), 2u);
    stack->closeTcp(key, *handle);
    EXPECT_EQ(wakes, 1) << "the abort woke the send-space waker";
    EXPECT_TRUE(stack->portHandles().empty());
    EXPECT_EQ(stack->sockets().size(), 1u) << "the waker's reference keeps the slot";
    stack->sockets().release(*handle);
    stack->sockets().prune();
    EXPECT_EQ(stack->sockets().size(), 0u);
}

// A batch of segments in order is acknowledged by one ACK, sent at the end
// of the poll that took it in. Duplicate ACKs (segments after a gap) all leave: they tell the
// sender of the loss.
TEST_F(NetStackTest, oneAckForABatchButEveryDuplicate)
{
    constexpr uint16_t kPort = 40000;
    constexpr uint32_t kFarStart = 5000;
    ASSERT_TRUE(open("10.7.0.1:9000", kPort).ok());
    auto syn = drain();
    ASSERT_EQ(syn.size(), 1u);
    uint32_t own = packet::TcpHeader::parse(packet::IpPacket::parse(syn[0])->payload())->sequence() + 1;
    injectBatch({fromFarEnd(kPort, kFarStart, own, packet::TcpHeader::Syn | packet::TcpHeader::Ack, 0)});
    ASSERT_EQ(drain().size(), 1u) << "the handshake's ACK";

    auto acks = [&] {
        std::vector<uint32_t> numbers;
        for (const auto &p : drain()) {
            auto tcp = packet::TcpHeader::parse(packet::IpPacket::parse(p)->payload());
            EXPECT_EQ(tcp->flags(), packet::TcpHeader::Ack);
            numbers.push_back(tcp->acknowledgment());
        }
        return numbers;
    };
    // An odd batch too: its last segment is acknowledged with the rest at
    // once, not left to the delayed-ACK timer.
    uint32_t next = kFarStart + 1;
    for (uint32_t count : {8u, 3u, 2u}) {
        std::vector<std::vector<uint8_t>> inOrder;
        for (uint32_t i = 0; i < count; ++i, next += 1000)
            inOrder.push_back(fromFarEnd(kPort, next, own, packet::TcpHeader::Ack, 1000));
        injectBatch(inOrder);
        EXPECT_EQ(acks(), std::vector<uint32_t>{next}) << count << " segments";
    }

    std::vector<std::vector<uint8_t>> afterGap;
    for (uint32_t i = 1; i <= 3; ++i)
        afterGap.push_back(fromFarEnd(kPort, next + i * 1000, own, packet::TcpHeader::Ack, 1000));
    injectBatch(afterGap);
    EXPECT_EQ(acks(), std::vector<uint32_t>(3, next));
}

}  // namespace
}  // namespace proxy
