// The stack on its virtual link without a tunnel: what lwIP sends and how the
// link answers it.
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

}  // namespace
}  // namespace proxy
