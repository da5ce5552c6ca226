// The engine against a standard peer: wireguard-go on a TUN in a network
// namespace of its own, configured by wg. Our side is a TUN in a second
// namespace whose packets this test carries through the engine and over UDP,
// so ICMP and TCP go from one kernel to the other through both WireGuard
// implementations. Needs root; skipped otherwise.
#include "TestSupport.h"
#include "wireguard/ReservedBytes.h"
#include "wireguard/Tunnel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace wireguard;
using namespace std::chrono_literals;

namespace {

// Root of the source tree from ZEMVO_SOURCE_DIR, or the current directory when it is unset: then
// the scripts are looked for in ./ruzi-sdk/wireguard/tests.
std::string sourceDir()
{
    const char *dir = std::getenv("ZEMVO_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/ruzi-sdk/wireguard/tests";
}

std::pair<std::string, int> run(const std::string &command)
{
    return urt::test::runCommand(command);
}

// The real clock, plus an offset a test can add to jump ahead.
class ShiftedClock final : public Clock {
public:
    // Both views of time move by the same offset, so a jump looks alike to monotonic timers and to
    // wall-clock timestamps.
    std::chrono::nanoseconds monotonic() const override { return real_.monotonic() + std::chrono::nanoseconds(offset_.load()); }
    std::chrono::system_clock::time_point wall() const override
    {
        // The cast is needed because system_clock may tick more coarsely than a nanosecond.
        return real_.wall() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  std::chrono::nanoseconds(offset_.load()));
    }
    void advance(std::chrono::nanoseconds by) { offset_.fetch_add(by.count()); }

private:
    SystemClock real_;
    // Atomic because the test thread adds to it while the bridge's thread may be reading the time
    // through the engine.
    std::atomic<int64_t> offset_{0};
};

// Carries packets between the TUN and the UDP socket through the engine, with
// the SDK's routing id in the reserved bytes (0,0,0: what a standard peer
// expects there).
class Bridge {
public:
    Bridge(Tunnel &tunnel, int tun, int udp) : tunnel_(tunnel), tun_(tun), udp_(udp), thread_([this] { loop(); }) {}
    // Returns once loop has ended, at the latest about one poll timeout after its current pass;
    // after that nothing here touches the tunnel or the descriptors.
    ~Bridge()
    {
        stop_ = true;
        thread_.join();
    }
    // Returns a copy, since the bridge's thread overwrites the stored datagram whenever the next
    // one arrives.
    std::vector<uint8_t> lastPeerData()
    {
        std::lock_guard<std::mutex> g(lock_);
        return lastPeerData_;
    }

private:
    // Sends only results meant for the network, so the loop can hand over every result without
    // looking at it first.
    void send(const TunnelResult &r)
    {
        if (r.action != Action::WriteToNetwork)
            return;
        writeReservedBytes(r.packet, routingId_);
        ::send(udp_, r.packet.data(), r.packet.size(), 0);
    }
    void loop()
    {
        // The output buffer is larger than the input because a transport message adds a 16-byte
        // header, padding and a 16-byte tag to the packet.
        std::vector<uint8_t> in(65536), out(65536 + 64);
        // The peer's address and port as six bytes in network order: 0xca6c is 51820, the port
        // udp_ is connected to.
        const std::array<uint8_t, 6> source{192, 168, 77, 1, 0xca, 0x6c};
        while (!stop_) {
            // The 20 ms limit makes the loop come round without traffic, so the engine's timers
            // run and stop_ is noticed.
            pollfd fds[2] = {{tun_, POLLIN, 0}, {udp_, POLLIN, 0}};
            ::poll(fds, 2, 20);
            ssize_t n;
            // The TUN is non-blocking, so this drains the queued packets and ends when read fails
            // for lack of more. Each read gives one whole IP packet.
            while ((n = ::read(tun_, in.data(), in.size())) > 0)
                send(tunnel_.encapsulate(std::span(in.data(), size_t(n)), out));
            while ((n = ::recv(udp_, in.data(), in.size(), MSG_DONTWAIT)) > 0) {
                std::span<uint8_t> datagram(in.data(), size_t(n));
                // Cleared before the engine sees the datagram, and so also in the copy kept below:
                // a test can pass that copy to decapsulate as it is.
                clearReservedBytes(datagram);
                TunnelResult r = tunnel_.decapsulate(source, datagram, out);
                // Handshake messages and datagrams that fail authentication are not kept, so the
                // stored one is known to have been accepted once.
                if (r.received == MessageKind::TransportData && r.authenticated) {
                    std::lock_guard<std::mutex> g(lock_);
                    lastPeerData_.assign(datagram.begin(), datagram.end());
                }
                if (r.action == Action::WriteToTunnelV4 || r.action == Action::WriteToTunnelV6)
                    (void)!::write(tun_, r.packet.data(), r.packet.size());
                // An incoming datagram can also call for an answer on the network, such as a
                // handshake response; send ignores the other results.
                send(r);
            }
            send(tunnel_.updateTimers(out));
        }
    }

    Tunnel &tunnel_;
    const std::array<uint8_t, 3> routingId_{0, 0, 0};
    int tun_, udp_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<uint8_t> lastPeerData_;
    // Declared last: members are initialised in declaration order, so the thread starts only after
    // stop_, lock_ and the buffers exist.
    std::thread thread_;
};

// PeerInitiates: the engine has no keepalive and waits; wireguard-go knows
// its endpoint and starts the handshake, so the engine answers as responder.
template <bool PeerInitiates>
class PeerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaves tag_ empty, which tells TearDownTestSuite that there is nothing to undo.
        if (geteuid() != 0)
            return;
        // The process id keeps parallel runs apart, and the "r" keeps the two fixtures of one
        // process apart. The remainder bounds the length: process 1234567 gives "wg34567", and the
        // device "wg34567t" fits IFNAMSIZ.
        tag_ = "wg" + std::to_string(getpid() % 100000) + (PeerInitiates ? "r" : "");
        work_ = "/tmp/" + tag_ + "-work";
        ::mkdir(work_.c_str(), 0700);
        auto [peerPrivate, genStatus] = run("umask 077; wg genkey | tee " + work_ + "/peer.key");
        ASSERT_EQ(genStatus, 0) << peerPrivate;
        auto [peerPublic, pubStatus] = run("wg pubkey < " + work_ + "/peer.key");
        ASSERT_EQ(pubStatus, 0);
        // A 32-byte key is 44 characters in base64; the cut drops the newline that wg prints after
        // it.
        std::optional<PublicKey> peerKey = PublicKey::parse(peerPublic.substr(0, 44));
        ASSERT_TRUE(peerKey);
        StaticSecret ours = StaticSecret::generate();
        auto [up, upStatus] = run(sourceDir() + "/wg-peer.sh up " + tag_ + " " + ours.publicKey().toBase64() + " " +
                                  work_ + "/peer.key" + (PeerInitiates ? " 192.168.77.2:51821" : ""));
        ASSERT_EQ(upStatus, 0) << up;

        // This thread (and what it starts) now lives in our namespace.
        int ns = ::open(("/var/run/netns/" + tag_ + "u").c_str(), O_RDONLY);
        ASSERT_GE(ns, 0);
        // setns moves only the calling thread, but threads and processes it starts later inherit
        // the namespace. So this must come before the TUN, the socket, the bridge and ping.
        ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0);
        ::close(ns);
        tun_ = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK);
        ASSERT_GE(tun_, 0);
        ifreq ifr{};
        // IFF_NO_PI leaves out the 4-byte prefix, so that reads and writes carry bare IP packets,
        // as the engine takes them.
        ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::snprintf(ifr.ifr_name, IFNAMSIZ, "%st", tag_.c_str());
        ASSERT_EQ(::ioctl(tun_, TUNSETIFF, &ifr), 0);
        auto [cfg, cfgStatus] = run(std::string("ip addr add 10.77.0.2/24 dev ") + ifr.ifr_name + " && ip link set " +
                                    ifr.ifr_name + " mtu 1420 up");
        ASSERT_EQ(cfgStatus, 0) << cfg;

        udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // The peer was given this address and port as its endpoint, so the socket must be bound to
        // exactly them. When our side starts, any port chosen by the kernel will do.
        if (PeerInitiates) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(51821);
            inet_pton(AF_INET, "192.168.77.2", &local.sin_addr);
            ASSERT_EQ(::bind(udp_, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        }
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(51820);
        inet_pton(AF_INET, "192.168.77.1", &peer.sin_addr);
        // Connecting lets the bridge send without naming an address, and makes the kernel pass on
        // only datagrams from the peer.
        ASSERT_EQ(::connect(udp_, reinterpret_cast<sockaddr *>(&peer), sizeof peer), 0);

        clock_ = std::make_shared<ShiftedClock>();
        const std::optional<uint16_t> keepalive = PeerInitiates ? std::nullopt : std::optional<uint16_t>(24);
        // The fixture owns the released pointer until TearDownTestSuite. 0x00ab12 comes back as
        // the upper 24 bits of the session indices, which the rekey test checks.
        tunnel_ = Tunnel::create({ours, *peerKey, std::nullopt, keepalive, 0x00ab12, clock_, {}}).release();
        ASSERT_NE(tunnel_, nullptr);
        bridge_ = new Bridge(*tunnel_, tun_, udp_);
    }

    static void TearDownTestSuite()
    {
        if (tag_.empty())
            return;
        // The bridge goes first: its destructor joins the thread that uses the tunnel and both
        // descriptors. After a setup that stopped halfway the pointers may still be null, which
        // delete accepts.
        delete bridge_;
        delete tunnel_;
        ::close(tun_);
        ::close(udp_);
        run(sourceDir() + "/wg-peer.sh down " + tag_);
        run("rm -rf " + work_);
    }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for network namespaces";
        // bridge_ is the last thing the suite's setup creates, so null means that an assertion
        // there ended it early.
        ASSERT_NE(bridge_, nullptr);
    }

    // Waits (bounded) until the engine has a session other than `old`.
    static std::optional<uint32_t> sessionOtherThan(std::optional<uint32_t> old)
    {
        // 400 tries 25 ms apart give about 10 seconds. With an empty `old`, any session will do.
        for (int i = 0; i < 400; ++i) {
            auto now = tunnel_->currentSessionIndex();
            if (now && now != old)
                return now;
            std::this_thread::sleep_for(25ms);
        }
        return std::nullopt;
    }

    static std::string ping(int count)
    {
        // The exit status is dropped; callers look for "N received" in the output, which also
        // shows partial loss.
        return run("ping -n -c " + std::to_string(count) + " -i 0.2 -W 2 10.77.0.1").first;
    }

    static std::string tag_, work_;
    static int tun_, udp_;
    static std::shared_ptr<ShiftedClock> clock_;
    static Tunnel *tunnel_;
    static Bridge *bridge_;
};

// Each instantiation has its own copy of these statics, so the two fixtures share no device,
// engine or bridge.
template <bool P>
std::string PeerFixture<P>::tag_;
template <bool P>
std::string PeerFixture<P>::work_;
template <bool P>
int PeerFixture<P>::tun_ = -1;
template <bool P>
int PeerFixture<P>::udp_ = -1;
template <bool P>
std::shared_ptr<ShiftedClock> PeerFixture<P>::clock_;
template <bool P>
Tunnel *PeerFixture<P>::tunnel_ = nullptr;
template <bool P>
Bridge *PeerFixture<P>::bridge_ = nullptr;

using WireGuardGoPeer = PeerFixture<false>;
using WireGuardGoInitiates = PeerFixture<true>;

}  // namespace

TEST_F(WireGuardGoPeer, handshakeThenIcmpEcho)
{
    // The persistent keepalive starts the handshake on its own.
    ASSERT_TRUE(sessionOtherThan(std::nullopt)) << "no handshake with wireguard-go";
    std::string out = ping(3);
    EXPECT_NE(out.find("3 received"), std::string::npos) << out;
    TunnelStats s = tunnel_->stats();
    EXPECT_TRUE(s.lastHandshake.has_value());
    EXPECT_TRUE(s.rttMs.has_value());
}

TEST_F(WireGuardGoPeer, tcpTransferOfSeveralMegabytesEchoesIntact)
{
    ASSERT_TRUE(sessionOtherThan(std::nullopt));
    const std::string script = sourceDir() + "/tcp-echo.py";
    // The echo server runs in the peer's namespace, behind wireguard-go.
    FILE *server = popen(("ip netns exec " + tag_ + "p /usr/bin/python3 " + script + " serve 10.77.0.1 5001").c_str(), "r");
    ASSERT_NE(server, nullptr);
    // 8388608 bytes are 8 MiB, so the transfer takes thousands of packets at the TUN's MTU of
    // 1420.
    auto [out, status] = run("/usr/bin/python3 " + script + " send 10.77.0.1 5001 8388608");
    pclose(server);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok\n");
}

TEST_F(WireGuardGoPeer, rekeyAfterTheClockPassesTwoMinutes)
{
    std::optional<uint32_t> first = sessionOtherThan(std::nullopt);
    ASSERT_TRUE(first);
    // WireGuard renews a session after 120 seconds. The clock belongs to the suite, so the jump
    // stays in force for the tests that run after this one.
    clock_->advance(121s);
    std::optional<uint32_t> second = sessionOtherThan(first);
    ASSERT_TRUE(second) << "no new session after the rekey time";
    // The low 8 bits may differ between sessions: 0x00ab1203 >> 8 gives 0x00ab12.
    EXPECT_EQ(*second >> 8, 0x00ab12u);
    std::string out = ping(2);
    EXPECT_NE(out.find("2 received"), std::string::npos) << out;
}

TEST_F(WireGuardGoPeer, replayedOrAlteredDatagramsAreDropped)
{
    ASSERT_TRUE(sessionOtherThan(std::nullopt));
    ping(1);  // the answer is a transport message from the peer
    std::vector<uint8_t> seen = bridge_->lastPeerData();
    // 32 bytes are the smallest transport message: a 16-byte header and the tag of an empty
    // payload.
    ASSERT_GE(seen.size(), 32u);
    std::vector<uint8_t> out(65536);
    const std::array<uint8_t, 6> source{192, 168, 77, 1, 0xca, 0x6c};

    TunnelResult replayed = tunnel_->decapsulate(source, seen, out);
    EXPECT_EQ(replayed.error, WireGuardError::DuplicateCounter);
    EXPECT_FALSE(replayed.authenticated);

    std::vector<uint8_t> altered = seen;
    // The counter is little-endian in bytes 8 to 15, so this bit changes it by 2^62. With the
    // counter unchanged, the datagram could be refused as a replay before its tag mattered.
    altered[15] ^= 0x40;  // a counter never seen: only the tag can refuse it
    altered.back() ^= 1;
    TunnelResult forged = tunnel_->decapsulate(source, altered, out);
    EXPECT_EQ(forged.error, WireGuardError::InvalidAeadTag);
    EXPECT_FALSE(forged.authenticated);

    // Had the forged counter been recorded, the peer's real counters would now lie far behind the
    // replay window and this ping would fail.
    std::string after = ping(1);
    EXPECT_NE(after.find("1 received"), std::string::npos) << "the session survives forged input: " << after;
}

TEST_F(WireGuardGoInitiates, engineAnswersAsResponder)
{
    ASSERT_TRUE(sessionOtherThan(std::nullopt)) << "no handshake started by wireguard-go";
    std::string out = ping(2);
    EXPECT_NE(out.find("2 received"), std::string::npos) << out;
}
