// Local clients through the translation, the user-space stack and a TUN to
// the kernel of a network namespace, with the kernel's TCP and UDP as peers.
#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"
#include "packet/UdpHeader.h"
#include "support/TranslationRig.h"
#include "support/Scapy.h"
#include "support/TunHarness.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace proxy::test {
namespace {

using namespace std::chrono_literals;
using urt::net::SocketAddress;

std::string sha256Hex(const std::vector<uint8_t> &bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(std::span<const uint8_t>(digest, length));
}

std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> out(n);
    for (std::size_t i = 0; i < n; i += 4) {
        uint32_t word = generator();
        std::memcpy(&out[i], &word, std::min<std::size_t>(4, n - i));
    }
    return out;
}

int connectLoopback(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{20, 0};  // bounds every blocking call of the test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `upload` and half-closes while reading everything that comes back.
// A slow reader first leaves the data unread, then takes it in small bites.
std::vector<uint8_t> exchange(int fd, const std::vector<uint8_t> &upload, bool slowReader)
{
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < upload.size()) {
            ssize_t n = ::send(fd, upload.data() + sent, std::min<std::size_t>(upload.size() - sent, 1 << 16),
                               MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
    });
    std::vector<uint8_t> received;
    std::vector<uint8_t> buffer(1 << 16);
    if (slowReader)
        std::this_thread::sleep_for(300ms);  // the proxy's sends to it now block
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), slowReader ? 16384 : buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
        if (slowReader && received.size() % (1 << 20) < static_cast<std::size_t>(n))
            std::this_thread::sleep_for(20ms);
    }
    writer.join();
    return received;
}

template <class F>
bool eventually(F &&condition)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!TunHarness::available(&why))
            GTEST_SKIP() << "needs a network namespace with a TUN device: " << why;
        harness = std::make_unique<TunHarness>();
        ASSERT_TRUE(harness->ok()) << "network namespace set-up failed";
        rig = std::make_unique<TranslationRig>(harness->fd(), TunHarness::stackV4(), TunHarness::stackV6());
        ASSERT_TRUE(rig->ok());
    }
    void TearDown() override
    {
        rig.reset();
        harness.reset();
    }

    std::unique_ptr<TunHarness> harness;
    std::unique_ptr<TranslationRig> rig;
};

TEST_F(TranslationTest, carriesBulkBothWaysAndClosesCleanly)
{
    struct Case {
        const char *name;
        bool v6;
        std::size_t bytes;
        bool slowReader;
    } cases[] = {
        {"10 MB each way over IPv4", false, 10u << 20, false},
        {"10 MB each way over IPv6", true, 10u << 20, false},
        {"50 MB up and down", false, 50u << 20, false},
        {"50 MB to a slow reader", false, 50u << 20, true},
    };
    uint32_t seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig->setDestination(TunHarness::serverTcp(c.v6));
        std::vector<uint8_t> upload = randomBytes(c.bytes, seed++);
        int fd = connectLoopback(rig->port());
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> received = exchange(fd, upload, c.slowReader);
        ::close(fd);
        std::string trailer = "DONE " + sha256Hex(upload) + "\n";
        ASSERT_EQ(received.size(), upload.size() + trailer.size());
        EXPECT_TRUE(std::equal(upload.begin(), upload.end(), received.begin())) << "the echo differs";
        EXPECT_EQ(std::string(received.end() - static_cast<long>(trailer.size()), received.end()), trailer)
            << "the server read something else";
        EXPECT_TRUE(eventually([&] { return rig->stackConnections() == 0 && rig->natTcpClients() == 0; }));
    }
    EXPECT_EQ(rig->resetsSent(), 0u) << "every connection ended with FINs only";
}

// Stack buffers below lwIP's own window shrink the sockets' windows; a far
// end that scales its window (as the kernel does) must not trip the stack.
TEST_F(TranslationTest, smallStackBuffersStillCarryBulk)
{
    for (std::size_t bufferSize : {std::size_t{16384}, std::size_t{40000}}) {
        SCOPED_TRACE(bufferSize);
        rig.reset();  // one rig at a time reads the TUN
        rig = std::make_unique<TranslationRig>(harness->fd(), TunHarness::stackV4(), TunHarness::stackV6(), bufferSize);
        ASSERT_TRUE(rig->ok());
        rig->setDestination(TunHarness::serverTcp(false));
        std::vector<uint8_t> upload = randomBytes(2u << 20, 7);
        int fd = connectLoopback(rig->port());
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> received = exchange(fd, upload, false);
        ::close(fd);
        ASSERT_EQ(received.size(), upload.size() + 70);
        EXPECT_TRUE(std::equal(upload.begin(), upload.end(), received.begin())) << "the echo differs";
    }
}

// A server that finishes on its own while the client only listens: the
// client sees the end although its readiness wait still holds the socket.
TEST_F(TranslationTest, theFarEndsFinishReachesAnIdleClient)
{
    rig->setDestination(*SocketAddress::parse("10.77.0.1:9001"));
    int fd = connectLoopback(rig->port());
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> buffer(1 << 16);
    std::size_t total = 0;
    ssize_t n;
    while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
        total += static_cast<std::size_t>(n);
    EXPECT_EQ(n, 0) << "an end of stream, not the test's time-out";
    EXPECT_EQ(total, 1u << 20);
    ::close(fd);
}

// A SYN-ACK for the pending connection that acknowledges nothing.
std::vector<uint8_t> synAckWithoutAck(const SocketAddress &from, uint16_t toPort)
{
    std::vector<uint8_t> p(40, 0);
    packet::writeIpv4Header(std::span<uint8_t, 20>(p.data(), 20), from.ip(), TunHarness::stackV4(),
                            packet::kProtocolTcp, 64, 20);
    packet::writeBigEndian16(&p[20], from.port());
    packet::writeBigEndian16(&p[22], toPort);
    p[24 + 3] = 7;         // sequence number
    p[32] = 0x50;          // data offset 20
    p[33] = packet::TcpHeader::Syn | packet::TcpHeader::Ack;
    packet::writeBigEndian16(&p[34], 65535);
    packet::TcpHeader::updateChecksum(*packet::IpPacket::parse(p), p);
    return p;
}

TEST_F(TranslationTest, aSynAckAcknowledgingNothingEndsTheConnection)
{
    SocketAddress blackHole = *SocketAddress::parse("10.77.0.9:9000");  // the SYN goes nowhere
    rig->setDestination(blackHole);
    int fd = connectLoopback(rig->port());
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    ASSERT_TRUE(eventually([&] {
        rig->deliver({});  // the Nat takes announcements with its next batch
        return rig->natTcpClients() == 1 && rig->stackConnections() == 1;
    }));
    rig->deliver(synAckWithoutAck(blackHole, ntohs(local.sin_port)));
    EXPECT_EQ(rig->stackConnections(), 0u);
    EXPECT_EQ(rig->natTcpClients(), 0u);
    char byte;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0) << "the client was shut down";
    ::close(fd);
}

std::vector<uint8_t> socksDatagram(const SocketAddress &destination, const std::string &payload)
{
    std::vector<uint8_t> d = {0, 0, 0, static_cast<uint8_t>(destination.isV6() ? 4 : 1)};
    if (destination.isV6()) {
        d.insert(d.end(), destination.ip().v6Bytes().begin(), destination.ip().v6Bytes().end());
    } else {
        auto b = destination.ip().v4Bytes();
        d.insert(d.end(), b.begin(), b.end());
    }
    d.push_back(static_cast<uint8_t>(destination.port() >> 8));
    d.push_back(static_cast<uint8_t>(destination.port()));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

TEST_F(TranslationTest, udpDatagramsRoundTripThroughTheRelay)
{
    for (bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        int client = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        socklen_t length = sizeof address;
        ::getsockname(client, reinterpret_cast<sockaddr *>(&address), &length);
        SocketAddress clientAddress(*urt::net::IpAddress::parse("127.0.0.1"), ntohs(address.sin_port));
        SocketAddress relay = rig->addUdpAssociation(clientAddress);
        ASSERT_NE(relay.port(), 0);

        SocketAddress server = TunHarness::serverUdp(v6);
        std::vector<uint8_t> datagram = socksDatagram(server, "ping through the tunnel");
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(relay.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(client, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        std::vector<uint8_t> reply(2048);
        ssize_t n = ::recv(client, reply.data(), reply.size(), 0);
        ASSERT_GT(n, 0);
        reply.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(toHex(reply), toHex(datagram)) << "the answer names the server as its source";
        ::close(client);
    }
}

TEST_F(TranslationTest, anEndedUdpAssociationIsForgotten)
{
    SocketAddress client(*urt::net::IpAddress::parse("127.0.0.1"), 40123);
    rig->addUdpAssociation(client);
    rig->deliver({});  // the Nat takes announcements with its next batch
    ASSERT_EQ(rig->udpAssociations(), 1u);
    rig->endUdpAssociation(SocketAddress(*urt::net::IpAddress::parse("127.0.0.2"), 40123));
    rig->deliver({});
    EXPECT_EQ(rig->udpAssociations(), 1u) << "another client's end leaves it alone";
    rig->endUdpAssociation(client);
    rig->deliver({});
    EXPECT_EQ(rig->udpAssociations(), 0u);
}

}  // namespace
}  // namespace proxy::test
