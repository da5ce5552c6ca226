// The started proxy end to end (root only): ruzi_proxy_start in a network
// namespace whose edge is wireguard-go in another; curl and a SOCKS5 UDP
// client talk to the local proxy, and servers behind the edge answer.
#include "CaptureSink.h"
#include "ShellCommand.h"
#include "DohServer.h"
#include "ruzi_proxy/ProxyTask.h"
#include "ScriptedHttpsServer.h"
#include "ruzi_proxy/Registration.h"
#include "ruzi_proxy/api/RegistrationClient.h"
#include "urt/tls/TestRoots.h"
#include "ruzi_proxy/ruzi.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using ruzi_proxy::test::here;
using ruzi_proxy::test::run;

// The local proxy's login, as the program gives one to every start.
constexpr const char *kUser = "tunnel-test";
constexpr const char *kPassword = "3f9c2a7d1e8b4c60";

// Statuses as the host sees them, with a bounded wait for the next ones.
class StatusLog {
public:
    static int32_t record(int32_t code, const char *text, void *user)
    {
        auto *self = static_cast<StatusLog *>(user);
        std::lock_guard g(self->m_lock);
        self->m_codes.push_back(code);
        self->m_texts.push_back(text ? text : "");
        self->m_changed.notify_all();
        return 0;
    }
    // Waits until the codes from `from` on start with `expected`.
    bool waitFor(std::size_t from, const std::vector<int> &expected, std::chrono::seconds limit = 30s)
    {
        std::unique_lock g(m_lock);
        return m_changed.wait_for(g, limit, [&] {
            return m_codes.size() >= from + expected.size()
                && std::equal(expected.begin(), expected.end(), m_codes.begin() + static_cast<long>(from));
        });
    }
    // Waits until the codes from `from` on start with `head` and end with
    // `tail`, with only failed attempts (0 then 2) between them: a retry
    // that fails once, e.g. while the old listener's port is still held,
    // is the back-off doing its job.
    bool waitForRetried(std::size_t from, const std::vector<int> &head, const std::vector<int> &tail,
                        std::chrono::seconds limit = 30s)
    {
        std::unique_lock g(m_lock);
        return m_changed.wait_for(g, limit, [&] {
            if (m_codes.size() < from + head.size() + tail.size())
                return false;
            const auto begin = m_codes.begin() + static_cast<long>(from);
            const auto end = m_codes.end() - static_cast<long>(tail.size());
            if (!std::equal(head.begin(), head.end(), begin) || !std::equal(tail.begin(), tail.end(), end))
                return false;
            return std::all_of(begin + static_cast<long>(head.size()), end, [](int c) { return c == 0 || c == 2; });
        });
    }
    std::size_t size()
    {
        std::lock_guard g(m_lock);
        return m_codes.size();
    }
    std::string describe()
    {
        std::lock_guard g(m_lock);
        std::string s;
        for (std::size_t i = 0; i < m_codes.size(); ++i)
            s += std::to_string(m_codes[i]) + "(" + m_texts[i] + ") ";
        return s;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_codes;
    std::vector<std::string> m_texts;
};

class TunnelEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0)
            return;
        s_tag = "t" + std::to_string(::getpid() % 100000);
        s_work = "/tmp/" + s_tag + "-tunnel";
        ::mkdir(s_work.c_str(), 0700);
        auto [key, keyStatus] =
            run("umask 077; wg genkey > " + s_work + "/peer.key && wg pubkey < " + s_work + "/peer.key");
        ASSERT_EQ(keyStatus, 0) << key;
        s_peerPublic = key.substr(0, 44);
        char *pair = ruzi_generate_key_pair();
        ASSERT_NE(pair, nullptr);
        std::string pairText(pair);
        std::free(pair);
        s_private = field(pairText, "priv_key");
        s_public = field(pairText, "pub_key");
        auto [blob, blobStatus] = run("head -c 6000000 /dev/urandom > " + s_work + "/blob && sha256sum < " + s_work
                                      + "/blob");
        ASSERT_EQ(blobStatus, 0) << blob;
        s_blobSum = blob.substr(0, 64);
        auto [small, smallStatus] = run("head -c 300000 /dev/urandom > " + s_work + "/small && sha256sum < " + s_work
                                        + "/small");
        ASSERT_EQ(smallStatus, 0) << small;
        s_smallSum = small.substr(0, 64);
        auto [up, status] = run("sh " + here() + "/tunnel-netns.sh up " + s_tag + " " + s_public + " " + s_work
                                + "/peer.key " + s_work);
        ASSERT_EQ(status, 0) << up;
        // A resolver that refuses at once, in a mount namespace of our own:
        // the handshakes' DNS64 probe then fails fast instead of timing out.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        run("echo 'nameserver 127.0.0.1' > " + s_work + "/resolv.conf");
        ASSERT_EQ(::mount((s_work + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
        int ns = ::open(("/var/run/netns/" + s_tag + "u").c_str(), O_RDONLY);
        ASSERT_GE(ns, 0);
        ASSERT_EQ(::setns(ns, CLONE_NEWNET), 0);  // the proxy thread started from here inherits it
        ::close(ns);
        // Host names are resolved by the local DNS-over-HTTPS server.
        ASSERT_TRUE(urt::tls::testonly::addTrustedRootForTests(testsupport::TestPki::instance().rootPem));
        s_doh = std::make_unique<ruzi::test::DohServer>(R"({"edge.test": {"A": ["10.77.0.1"]}})");
        ruzi_proxy::ProxySettings settings;
        settings.resolver.host = "localhost";
        ruzi_proxy::setProxySettings(settings);
        if (const char *logPath = std::getenv("TUNNEL_TEST_LOG"))
            ruzi_init_log(logPath, 3);
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        if (s_tag.empty())
            return;
        s_doh.reset();
        ruzi_proxy::setProxySettings({});
        urt::tls::testonly::clearTrustedRootsForTests();
        run("sh " + here() + "/tunnel-netns.sh down " + s_tag + " " + s_work);
        run("rm -rf " + s_work);
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for network namespaces";
        ASSERT_TRUE(s_ready);
    }
    void TearDown() override
    {
        if (m_handle) {
            std::size_t before = m_status.size();
            ruzi_proxy_stop(m_handle);
            EXPECT_TRUE(m_status.waitFor(before, {3}, 5s)) << m_status.describe();
        }
    }

    static std::string field(const std::string &json, const std::string &name)
    {
        std::size_t at = json.find("\"" + name + "\":\"");
        if (at == std::string::npos)
            return {};
        at += name.size() + 4;
        return json.substr(at, json.find('"', at) - at);
    }
    static std::string config()
    {
        const std::string id = "\"67e55044-10b1-426f-9247-bb680e5fe0c8\"";
        return R"({"secret_config":{"registration_id":)" + id
            + R"(,"api_token":"a3bb189e-8bf9-3888-9912-ace4e6543002","secret_key":")" + s_private
            + R"(","public_key":")" + s_public + R"("},"client_config":{"own_public_key":")" + s_public
            + R"(","registration_id":)" + id
            + R"(,"interface":{"v4":"10.77.0.2","v6":"fd01:5ca1:ab1e::2"},"endpoint":{"v4":"192.168.77.1","v6":"fd77::1"})"
            + R"(,"public_key":")" + s_peerPublic + R"(","routing_id":[0,0,0]}})";
    }
    void start()
    {
        std::size_t from = m_status.size();
        m_handle = ruzi_proxy_start(config().c_str(), m_port, 65536, kUser, kPassword, &StatusLog::record, &m_status);
        ASSERT_NE(m_handle, nullptr);
        ASSERT_TRUE(m_status.waitFor(from, {0, 1})) << m_status.describe();
    }
    static std::string ns(const std::string &command)
    {
        return "ip netns exec " + s_tag + "u " + command;
    }
    std::string fetch(const std::string &proxyOption, const std::string &host = "10.77.0.1")
    {
        return run(ns("curl -sS --max-time 60 " + proxyOption + " http://" + host + ":8080/blob | sha256sum")).first;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The proxy's address with the login curl gives it.
    std::string proxy() const { return address() + " --proxy-user " + kUser + ":" + kPassword; }
    // The proxy's port and login, as the SOCKS5 scripts take them.
    std::string scriptLogin() const { return std::to_string(m_port) + " " + kUser + " " + kPassword; }

    static inline std::string s_tag, s_work, s_peerPublic, s_private, s_public, s_blobSum, s_smallSum;
    static inline bool s_ready = false;
    static inline std::unique_ptr<ruzi::test::DohServer> s_doh;
    static inline uint16_t s_nextPort = 18000 + static_cast<uint16_t>(::getpid() % 1000) * 4;
    uint16_t m_port = s_nextPort++;
    StatusLog m_status;
    ProxyHandle *m_handle = nullptr;
};

TEST_F(TunnelEndToEnd, curlFetchesThroughEveryProxyProtocol)
{
    start();
    struct Case {
        const char *name;
        std::string option;
        std::string host = "10.77.0.1";
    };
    const Case cases[] = {
        {"socks5", "--socks5 " + proxy()},
        {"socks5 with a host name", "--socks5-hostname " + proxy(), "edge.test"},
        {"http connect", "--proxytunnel -x http://" + proxy()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fetch(c.option, c.host).substr(0, 64), s_blobSum) << c.name;
}

// Any local user reaches 127.0.0.1: without the login the proxy carries
// nothing, whichever protocol the client speaks.
TEST_F(TunnelEndToEnd, curlWithoutTheLoginIsRefused)
{
    start();
    const std::string wrong = std::string(" --proxy-user ") + kUser + ":wrong";
    const std::string refused[] = {
        "--socks5 " + address(),
        "--socks5 " + address() + wrong,
        "--socks5-hostname " + address(),
        "--socks4 " + proxy(),
        "--proxytunnel -x http://" + address(),
        "--proxytunnel -x http://" + address() + wrong,
    };
    const std::string nothing = run("printf '' | sha256sum").first;
    for (const std::string &option : refused)
        EXPECT_EQ(fetch(option), nothing) << option;
    EXPECT_EQ(fetch("--socks5 " + proxy()).substr(0, 64), s_blobSum);
}

TEST_F(TunnelEndToEnd, serversCloseReachesTheClient)
{
    start();
    // HTTP/1.0: the server ends the body by closing, while the client keeps
    // its own side open.
    auto [out, status] = run(ns("/usr/bin/python3 " + here() + "/socks5_until_close.py " + scriptLogin()
                                + " 10.77.0.1 8080 /blob"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, 64), s_blobSum) << out;
}

// A body without a length ends with the connection, so the client can tell
// a cut-short body from a complete one only by how the connection ends: a
// normal end only when the far end ended it, a reset when the far end reset
// it or the edge connection went away under it.
TEST_F(TunnelEndToEnd, bodiesEndedByCloseEndAsTheFarEndEndedThem)
{
    struct Case {
        const char *name;
        const char *path;
        bool stopMidway;  // the edge connection ends while the body flows
        int curlStatus;   // 0 success, 56 a receive failure
    };
    const Case cases[] = {
        {"far end closes", "/complete", false, 0},
        {"far end resets", "/reset", false, 56},
        {"edge connection ends", "/endless", true, 56},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const std::string body = s_work + "/unsized-body";
        ::unlink(body.c_str());
        std::pair<std::string, int> result;
        std::thread curl([&] {
            result = run(ns("curl -sS --max-time 30 --socks5 " + proxy() + " http://10.77.0.1:8081" + c.path + " -o "
                            + body));
        });
        if (c.stopMidway) {
            struct stat st{};
            for (int i = 0; i < 1000 && (::stat(body.c_str(), &st) != 0 || st.st_size < 64 * 1024); ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_GE(st.st_size, 64 * 1024) << "the body did not start flowing";
            std::size_t before = m_status.size();
            ruzi_proxy_stop(m_handle);
            m_handle = nullptr;
            EXPECT_TRUE(m_status.waitFor(before, {3}, 5s)) << m_status.describe();
        }
        curl.join();
        EXPECT_EQ(result.second, c.curlStatus) << result.first;
        if (c.curlStatus != 0)
            EXPECT_NE(result.first.find("reset"), std::string::npos) << result.first;
        else
            EXPECT_EQ(std::ifstream(body, std::ios::binary | std::ios::ate).tellg(), std::streamoff(2 << 20));
        if (m_handle) {
            std::size_t before = m_status.size();
            ruzi_proxy_stop(m_handle);
            m_handle = nullptr;
            EXPECT_TRUE(m_status.waitFor(before, {3}, 5s)) << m_status.describe();
        }
    }
}

TEST_F(TunnelEndToEnd, udpEchoThroughSocks5Association)
{
    start();
    auto [out, status] = run(ns("/usr/bin/python3 " + here() + "/socks5_udp_echo.py " + scriptLogin()
                                + " 10.77.0.1 7007 20 close"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, 5), "ok 20") << out;
    EXPECT_NE(out.find("ended"), std::string::npos) << "the association ends with its TCP connection\n" << out;
}

// The port is bound before the start returns: one another process holds
// fails the start at once, and port 0 gets one the system picks, held for
// the whole start (so no other process can take it in between).
TEST_F(TunnelEndToEnd, thePortIsBoundBeforeTheStartReturns)
{
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(m_port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    EXPECT_EQ(ruzi_proxy_start(config().c_str(), m_port, 65536, kUser, kPassword, &StatusLog::record, &m_status),
              nullptr);
    ::close(taken);
    EXPECT_EQ(m_status.size(), 0u) << m_status.describe();

    m_handle = ruzi_proxy_start(config().c_str(), 0, 65536, kUser, kPassword, &StatusLog::record, &m_status);
    ASSERT_NE(m_handle, nullptr);
    m_port = ruzi_proxy_port(m_handle);
    ASSERT_NE(m_port, 0);
    // Already listening, before any edge is reached: the port is ours.
    int again = ::socket(AF_INET, SOCK_STREAM, 0);
    at.sin_port = htons(m_port);
    EXPECT_NE(::bind(again, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ::close(again);
    ASSERT_TRUE(m_status.waitFor(0, {0, 1})) << m_status.describe();
    EXPECT_EQ(fetch("--socks5 " + proxy()).substr(0, 64), s_blobSum);
}

TEST_F(TunnelEndToEnd, fiftyClientsAtOnce)
{
    start();
    auto [out, status] = run(ns("sh -c 'seq 50 | xargs -P 50 -I{} sh -c \"curl -sS --max-time 60 --socks5 "
                                + proxy() + " http://10.77.0.1:8080/small | sha256sum\"'"));
    EXPECT_EQ(status, 0) << out;
    std::size_t good = 0;
    for (std::size_t at = out.find(s_smallSum); at != std::string::npos; at = out.find(s_smallSum, at + 1))
        ++good;
    EXPECT_EQ(good, 50u) << out;
}

TEST_F(TunnelEndToEnd, addressChangesReconnectOnlyForTheTunnelFamily)
{
    urt::log::test::ScopedCapture logs(urt::log::Level::Debug);
    start();
    // The IPv6 interface changes (its address is deprecated, another one
    // takes its place): the IPv4 tunnel stays.
    auto [ra, raStatus] = run("sh " + here() + "/tunnel-netns.sh ra " + s_tag + " fd78:1:2:4:: 14400 && sh " + here()
                              + "/tunnel-netns.sh ra " + s_tag + " fd78:1:2:3:: 0");
    ASSERT_EQ(raStatus, 0) << ra;
    auto changed = [&] { return logs->contains("Network changed: V4:"); };
    for (int i = 0; i < 500 && !changed(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(changed());
    EXPECT_EQ(fetch("--socks5 " + proxy()).substr(0, 64), s_blobSum);
    EXPECT_EQ(m_status.size(), 2u) << m_status.describe();

    // The IPv4 address is replaced: aborted, reconnected from the new one.
    run("ip -n " + s_tag + "u addr add 192.168.77.3/24 dev " + s_tag + "b && ip -n " + s_tag + "u addr del 192.168.77.2/24 dev "
        + s_tag + "b && ip -n " + s_tag + "u route replace default via 192.168.77.1");
    EXPECT_TRUE(m_status.waitForRetried(2, {2, 2}, {0, 1})) << m_status.describe();
    EXPECT_TRUE(logs->contains("Connection aborted"));
    EXPECT_EQ(fetch("--socks5 " + proxy()).substr(0, 64), s_blobSum);
}

// The host's side of a registration: the configuration is started from
// inside the callback, on the registration's thread.
struct Host {
    uint16_t port = 0;
    StatusLog *status = nullptr;
    std::mutex lock;
    std::condition_variable done;
    bool called = false;
    bool success = false;
    std::string text;
    ProxyHandle *handle = nullptr;
    static void registered(bool success, const char *text, void *user)
    {
        auto *host = static_cast<Host *>(user);
        ProxyHandle *handle = success ? ruzi_proxy_start(text, host->port, 65536, kUser, kPassword, &StatusLog::record,
                                                         host->status)
                                      : nullptr;
        std::lock_guard g(host->lock);
        host->called = true;
        host->success = success;
        host->text = text;
        host->handle = handle;
        host->done.notify_all();
    }
};

TEST_F(TunnelEndToEnd, registeredConfigurationStartedFromTheCallbackCarriesTraffic)
{
    const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    std::string answer = R"({"result":{"id":")" + id + R"(","key":")" + s_public
        + R"(","token":null,"account":{"account_type":"free","id":"a3bb189e-8bf9-3888-9912-ace4e6543002","license":"L"},)"
        + R"("config":{"client_id":"AAAA","interface":{"addresses":{"v4":"10.77.0.2","v6":"fd01::2"}},)"
        + R"("peers":[{"public_key":")" + s_peerPublic
        + R"(","endpoint":{"v4":"192.168.77.1:2408","v6":"[fd77::1]:2408"}}]}}})";
    unsigned apiPort = 24443 + ::getpid() % 1000;
    ruzi::test::ScriptedHttpsServer api(
        {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer}},
        {"127.0.0.1"}, apiPort);
    ruzi_proxy::api::RegistrationSettings settings;
    settings.host = "localhost";
    settings.address = urt::net::SocketAddress(*urt::net::IpAddress::parse("127.0.0.1"), static_cast<uint16_t>(apiPort));
    ruzi_proxy::setRegistrationClient([settings](ruzi_proxy::RegistrationRequest request) {
        return ruzi_proxy::api::register_device(std::move(request), settings);
    });
    Host host;
    host.port = m_port;
    host.status = &m_status;
    std::string pair = R"({"priv_key":")" + s_private + R"(","pub_key":")" + s_public + R"("})";
    ASSERT_TRUE(ruzi_register(id.c_str(), pair.c_str(), "a3bb189e-8bf9-3888-9912-ace4e6543002", &Host::registered,
                              &host));
    {
        std::unique_lock g(host.lock);
        ASSERT_TRUE(host.done.wait_for(g, 30s, [&] { return host.called; }));
    }
    ruzi_proxy::setRegistrationClient({});
    ASSERT_TRUE(host.success) << host.text;
    ASSERT_NE(host.handle, nullptr);
    m_handle = host.handle;
    ASSERT_TRUE(m_status.waitFor(0, {0, 1})) << m_status.describe();
    EXPECT_EQ(fetch("--socks5 " + proxy()).substr(0, 64), s_blobSum);
}

}  // namespace
