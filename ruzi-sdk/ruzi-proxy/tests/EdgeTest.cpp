// Edge selection and the tunnel tasks against wireguard-go behind the
// routing-id shim, in network namespaces of their own (root only). The
// selection's waits are shortened; ports, order and rules are the product's.
#include "CaptureSink.h"
#include "ShellCommand.h"
#include "ReadyProcess.h"
#include "TestSupport.h"
#include "rt/Spawn.h"
#include "rt/win/Timer.h"
#include "ruzi_proxy/happy_eyeballs/EdgeSelection.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"
#include "wireguard/ReservedBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ruzi_proxy;
using namespace std::chrono_literals;
using urt::Result;
using urt::net::udp::UdpSocket;

namespace {

using ruzi_proxy::test::here;
using ruzi_proxy::test::run;

const std::array<std::uint8_t, 3> kRoutingId{0x0a, 0x0b, 0x0c};

// Waits long enough for an answering edge even on a loaded machine, short
// enough that a silent port costs one second.
EdgeSelectionTimings fast()
{
    EdgeSelectionTimings t;
    t.ipv6HeadStart = 10ms;
    t.responseWaits = {200ms, 400ms, 400ms};
    t.cookieBackoff = 300ms;
    t.retryPause = 50ms;
    return t;
}

// For edges that never answer: only the count of passes and their order matter.
EdgeSelectionTimings silent()
{
    EdgeSelectionTimings t = fast();
    t.responseWaits = {50ms, 100ms, 100ms};
    return t;
}

class EdgeInNetns : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0)
            return;
        s_tag = "e" + std::to_string(::getpid() % 100000);
        s_work = "/tmp/" + s_tag + "-edge";
        ::mkdir(s_work.c_str(), 0700);
        auto [key, keyStatus] = run("umask 077; wg genkey > " + s_work + "/peer.key && wg pubkey < " + s_work + "/peer.key");
        ASSERT_EQ(keyStatus, 0) << key;
        s_peerKey = wireguard::PublicKey::parse(key.substr(0, 44));
        ASSERT_TRUE(s_peerKey);
        s_ours.emplace(wireguard::StaticSecret::generate());
        auto [up, status] = run("sh " + here() + "/edge-netns.sh up " + s_tag + " " + s_ours->publicKey().toBase64()
                                + " " + s_work + "/peer.key " + s_work + " --routing-id 0a0b0c");
        ASSERT_EQ(status, 0) << up;
        int ns = ::open(("/var/run/netns/" + s_tag + "u").c_str(), O_RDONLY);
        ASSERT_GE(ns, 0);
        ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0); // runtime threads started from here inherit it
        ::close(ns);
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        if (s_tag.empty())
            return;
        run("sh " + here() + "/edge-netns.sh down " + s_tag);
        run("rm -rf " + s_work);
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for network namespaces";
        ASSERT_TRUE(s_ready);
        peerRun("nft delete table inet edgetest 2>/dev/null; true");
    }

    static std::string peerRun(const std::string &command)
    {
        return run("ip netns exec " + s_tag + "p sh -c '" + command + "'").first;
    }
    static void dropPorts(const std::string &ports)
    {
        peerRun("nft add table inet edgetest && nft add chain inet edgetest in \"{ type filter hook input priority 0; }\""
                " && nft add rule inet edgetest in udp dport \"{ " + ports + " }\" drop");
    }
    static void restartShim(const std::string &options)
    {
        auto [out, status] = run("sh " + here() + "/edge-netns.sh shim " + s_tag + " " + s_work
                                 + " --routing-id 0a0b0c " + options);
        ASSERT_EQ(status, 0) << out;
    }
    static std::string shimLog()
    {
        return run("cat " + s_work + "/shim.log").first;
    }

    static int32_t record(int32_t code, const char *text, void *user)
    {
        auto *self = static_cast<EdgeInNetns *>(user);
        std::lock_guard g(self->m_lock);
        self->m_reports.emplace_back(code, text ? std::optional<std::string>(text) : std::nullopt);
        return 0;
    }

    std::shared_ptr<ProxyContext> context(std::optional<std::uint16_t> keepalive = std::nullopt,
                                          const char *v6 = "fd77::1")
    {
        auto tunnel = std::shared_ptr<wireguard::Tunnel>(
            wireguard::Tunnel::create({*s_ours, *s_peerKey, std::nullopt, keepalive, 0x0000ab, nullptr, {}}));
        return std::make_shared<ProxyContext>(ProxyContext{tunnel, ProxyStatusCallback(&record, this), nullptr,
                                                           *urt::json::Ipv4Address::parse("192.168.77.1"), {},
                                                           kRoutingId, *urt::json::Ipv6Address::parse(v6), {}, nullptr});
    }

    static Result<UdpSocket> select(std::shared_ptr<ProxyContext> c, EdgeSelectionTimings t = fast())
    {
        return urt::test::runOnRuntime(select_edge_with_retries(std::move(c), std::move(t)), "RUZI PROXY");
    }
    static std::uint16_t portOf(Result<UdpSocket> &s)
    {
        return s ? s->peerAddress()->port() : 0;
    }

    static inline std::string s_tag, s_work;
    static inline std::optional<wireguard::StaticSecret> s_ours;
    static inline std::optional<wireguard::PublicKey> s_peerKey;
    static inline bool s_ready = false;
    std::mutex m_lock;
    std::vector<std::pair<int, std::optional<std::string>>> m_reports;
};

TEST_F(EdgeInNetns, firstPortWinsWithAnAuthenticatedHandshake)
{
    restartShim("");
    auto c = context();
    Result<UdpSocket> s = select(c);
    ASSERT_TRUE(s.ok()) << s.error().describe();
    EXPECT_EQ(portOf(s), 2408);
    EXPECT_TRUE(c->tunnel->currentSessionIndex().has_value());
    EXPECT_EQ(shimLog().find("wrong-routing-id"), std::string::npos) << shimLog();
}

TEST_F(EdgeInNetns, port500WinsWhen2408IsDropped)
{
    restartShim("");
    dropPorts("2408");
    Result<UdpSocket> s = select(context());
    ASSERT_TRUE(s.ok()) << s.error().describe();
    EXPECT_EQ(portOf(s), 500);
}

TEST_F(EdgeInNetns, shortDatagramsDoNotPickAnEdge)
{
    restartShim("--short 2408");
    Result<UdpSocket> s = select(context());
    ASSERT_TRUE(s.ok()) << s.error().describe();
    EXPECT_EQ(portOf(s), 500);
    EXPECT_NE(shimLog().find("2408 148 1 short"), std::string::npos) << shimLog();
}

TEST_F(EdgeInNetns, cookieReplyRestartsTheCycle)
{
    restartShim("--cookie 2408");
    auto started = std::chrono::steady_clock::now();
    // An IPv6 edge without a route fails at once: one candidate, so no later
    // initiation of the other family replaces the one the cookie answers.
    Result<UdpSocket> s = select(context(std::nullopt, "2001:db8::1"));
    ASSERT_TRUE(s.ok()) << s.error().describe();
    EXPECT_EQ(portOf(s), 2408);
    EXPECT_GE(std::chrono::steady_clock::now() - started, fast().cookieBackoff);
    std::string log = shimLog();
    std::size_t cookie = log.find("2408 148 1 cookie");
    ASSERT_NE(cookie, std::string::npos) << log;
    EXPECT_NE(log.find("2408 148 1 relayed", cookie), std::string::npos) << log;
}

TEST_F(EdgeInNetns, silentPortsGiveStatusFive)
{
    restartShim("");
    dropPorts("2408, 500, 1701, 4500");
    Result<UdpSocket> s = select(context(), silent());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind(), urt::IoError::Kind::TimedOut);
    std::lock_guard g(m_lock);
    EXPECT_EQ(m_reports, (std::vector<std::pair<int, std::optional<std::string>>>{{5, std::nullopt}}));
}

// Collects every delivered batch.
class Captured final : public PacketDelivery {
public:
    explicit Captured(std::shared_ptr<std::vector<std::vector<std::uint8_t>>> into) : m_into(std::move(into)) {}
    urt::Async<void> deliver_packets(std::span<std::uint8_t> batch) override
    {
        m_into->emplace_back(batch.begin(), batch.end());
        co_return;
    }

private:
    std::shared_ptr<std::vector<std::vector<std::uint8_t>>> m_into;
};

std::uint16_t checksum(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2)
        sum += static_cast<std::uint32_t>(bytes.back() << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// A SYN from 10.77.0.2:40000 to 10.77.0.1:port offering 1460.
std::vector<std::uint8_t> syn(std::uint16_t port)
{
    std::vector<std::uint8_t> p = {0x45, 0, 0, 44, 0, 1, 0x40, 0, 64, 6, 0, 0, 10, 77, 0, 2, 10, 77, 0, 1,
                                   0x9c, 0x40, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port),
                                   0, 0, 0, 1, 0, 0, 0, 0, 0x60, 0x02, 0xff, 0xff, 0, 0, 0, 0, 2, 4, 0x05, 0xb4};
    std::uint16_t ip = checksum(std::span(p).first(20));
    p[10] = static_cast<std::uint8_t>(ip >> 8);
    p[11] = static_cast<std::uint8_t>(ip);
    std::vector<std::uint8_t> pseudo = {10, 77, 0, 2, 10, 77, 0, 1, 0, 6, 0, 24};
    pseudo.insert(pseudo.end(), p.begin() + 20, p.end());
    std::uint16_t tcp = checksum(pseudo);
    p[36] = static_cast<std::uint8_t>(tcp >> 8);
    p[37] = static_cast<std::uint8_t>(tcp);
    return p;
}

urt::Async<void> sleepFor(std::chrono::nanoseconds d)
{
    urt::rt::win::Timer t = urt::rt::win::Timer::after(d);
    co_await t;
}

// Selects the edge, runs the receive path, sends one SYN through the tunnel
// and waits (bounded) for the far side's answer to be delivered.
urt::Async<std::vector<std::vector<std::uint8_t>>> synThroughTheTunnel(std::shared_ptr<ProxyContext> c)
{
    auto batches = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    Result<UdpSocket> s = co_await select_edge(c, fast());
    if (!s)
        co_return *batches;
    TaskHandle net = urt::rt::spawn(process_net_packets(c, s->share(), std::make_unique<Captured>(batches)));
    std::vector<std::uint8_t> out(65535);
    std::vector<std::uint8_t> packet = syn(18443);
    wireguard::TunnelResult e = c->tunnel->encapsulate(packet, out);
    if (e.action == wireguard::Action::WriteToNetwork) {
        wireguard::writeReservedBytes(e.packet, c->routingId);
        (void)co_await s->send(e.packet);
    }
    for (int i = 0; i < 250 && batches->empty(); ++i)
        co_await sleepFor(20ms);
    std::move(net).cancel();
    co_return *batches;
}

TEST_F(EdgeInNetns, farSideSegmentSizeArrivesClamped)
{
    restartShim("");
    ruzi::test::Helper listener({"ip", "netns", "exec", s_tag + "p", "socat",
                                 "TCP-LISTEN:18443,bind=10.77.0.1,reuseaddr,fork", "EXEC:cat"});
    // Bounded wait until socat listens, so the answer is a SYN-ACK, not a reset.
    for (int i = 0; i < 250 && peerRun("ss -Hltn sport = :18443").find("18443") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    std::vector<std::vector<std::uint8_t>> batches =
        urt::test::runOnRuntime(synThroughTheTunnel(context()), "RUZI PROXY");
    ASSERT_FALSE(batches.empty());
    const std::vector<std::uint8_t> &synAck = batches.front();
    ASSERT_GE(synAck.size(), 44u);
    EXPECT_EQ(synAck[33] & 0x12, 0x12); // SYN and ACK
    // The option follows the 20-byte IP and 20-byte TCP headers.
    ASSERT_EQ(synAck[40], 2);
    EXPECT_EQ(synAck[42] << 8 | synAck[43], 1160);
}

urt::Async<void> keepTimerRunning(std::shared_ptr<ProxyContext> c, std::chrono::nanoseconds for_)
{
    Result<UdpSocket> s = co_await select_edge(c, fast());
    if (!s)
        co_return;
    TaskHandle t = urt::rt::spawn(timer(c, s->share(), TimerSettings{300ms, 1s}));
    co_await sleepFor(for_);
    std::move(t).cancel();
}

std::uint64_t peerReceived(const std::string &tag)
{
    std::string out = run("ip netns exec " + tag + "p wg show " + tag + "p transfer").first;
    std::size_t tab = out.find('\t');
    return tab == std::string::npos ? 0 : std::stoull(out.substr(tab + 1));
}

TEST_F(EdgeInNetns, timerSendsKeepalivesThePeerCounts)
{
    restartShim("");
    urt::log::test::ScopedCapture capture(urt::log::Level::Info);
    std::uint64_t before = peerReceived(s_tag);
    urt::test::runOnRuntime(keepTimerRunning(context(1), 2500ms), "RUZI PROXY");
    std::vector<std::string> lines = capture->messages("ruzi_proxy");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("RUZI stats: Time since handshake: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("s, tx: "), std::string::npos) << lines[0];
    // Handshake, its confirmation and at least one persistent keepalive.
    EXPECT_GE(peerReceived(s_tag), before + 2 * 32);
    EXPECT_NE(run("ip netns exec " + s_tag + "p wg show " + s_tag + "p latest-handshakes").first.find('\t'),
              std::string::npos);
}

} // namespace
