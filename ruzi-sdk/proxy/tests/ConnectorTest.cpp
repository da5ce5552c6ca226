// The client handshakes, driven by real clients (curl, ncat, python3-socks)
// and by a table of raw byte sequences, with names resolved through the
// local DNS-over-HTTPS server. Everything runs in network namespaces of its
// own: one without DNS64 and one whose /etc/hosts makes the network look
// like a DNS64 network.
#include "CaptureSink.h"
#include "DohServer.h"
#include "HandshakeHarness.h"
#include "NetnsRun.h"
#include "connector/ConnectReply.h"
#include "urt/tls/TestRoots.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>

using namespace std::chrono_literals;
using ruzi::test::HandshakeHarness;
using ruzi::test::ReadyProcess;

namespace {

constexpr std::uint16_t kHttpPort = 18080; // only inside the namespaces
constexpr std::uint16_t kEchoPort = 18081;
constexpr std::uint16_t kUdpEchoPort = 18082;
constexpr std::uint16_t kClosedPort = 18089;

const char *kZone = R"({
  "web.test": {"A": ["127.0.0.1"]},
  "web6.test": {"AAAA": ["::1"]},
  "synth64.test": {"A": ["127.0.0.1"], "AAAA": ["64:ff9b::7f00:1"], "fail_first_a": true}
})";

std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// A raw client: sends the pieces (the last followed by a half-close when
// asked), then returns everything received until the proxy closes or 5 s
// pass without data.
std::string exchange(std::uint16_t port, const std::vector<std::string> &pieces, bool halfClose = true,
                     std::size_t stopAfter = 0)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return "connect failed";
    }
    for (const std::string &p : pieces) {
        ::send(fd, p.data(), p.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(20ms); // lets each piece arrive as its own read
    }
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((stopAfter == 0 || got.size() < stopAfter) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

std::string hex(const std::string &s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

class Peers {
public:
    Peers()
    {
        std::ofstream(m_web.dir() + "/file") << "tunnel body";
        for (const char *bind : {"127.0.0.1", "::1"})
            m_http.emplace_back(std::make_unique<ruzi::test::Helper>(std::vector<std::string>{
                "/usr/bin/python3", "-m", "http.server", std::to_string(kHttpPort), "--bind", bind, "--directory",
                m_web.dir()}));
        for (const char *address : {"TCP4-LISTEN:%d,bind=127.0.0.1,fork,reuseaddr", "TCP6-LISTEN:%d,bind=[::1],fork,reuseaddr"}) {
            char arg[128];
            std::snprintf(arg, sizeof arg, address, kEchoPort);
            m_echo.emplace_back(
                std::make_unique<ruzi::test::Helper>(std::vector<std::string>{"socat", arg, "EXEC:cat"}));
        }
        m_udp.start({"/usr/bin/python3", "-c",
                     "import socket,sys\n"
                     "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                     "s.bind(('127.0.0.1'," + std::to_string(kUdpEchoPort) + "))\n"
                     "open(sys.argv[1]+'/ready','w').close()\n"
                     "while True:\n  d,a=s.recvfrom(65535); s.sendto(b'echo:'+d,a)\n",
                     m_udp.dir()});
        waitListening(kHttpPort);
        waitListening(kEchoPort);
    }

private:
    static void waitListening(std::uint16_t port)
    {
        for (int i = 0; i < 500; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool up = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            ::close(fd);
            if (up)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "nothing listens on " << port;
    }

    ReadyProcess m_web;
    ReadyProcess m_udp;
    std::vector<std::unique_ptr<ruzi::test::Helper>> m_http;
    std::vector<std::unique_ptr<ruzi::test::Helper>> m_echo;
};

TEST(Connector, casesInANetworkNamespace)
{
    ruzi::test::runInNetns("ConnectorInNetns.*:*RawHandshakesInNetns*", ruzi::test::baseHosts());
}

TEST(Connector, authenticatedCasesInANetworkNamespace)
{
    ruzi::test::runInNetns("AuthenticatedConnectorInNetns.*:*AuthenticatedRawInNetns*", ruzi::test::baseHosts());
}

TEST(Connector, dns64CasesInANetworkNamespace)
{
    ruzi::test::runInNetns("Dns64ConnectorInNetns.*", ruzi::test::baseHosts() + "64:ff9b::c000:aa ipv4only.arpa\n");
}

TEST(Connector, connectReplyBytes)
{
    using proxy::ConnectOutcome;
    using proxy::ReplyProtocol;
    auto text = [](ReplyProtocol p, ConnectOutcome o) {
        std::vector<std::uint8_t> b = proxy::connectReplyBytes(p, o);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(ReplyProtocol::Socks4, ConnectOutcome::Succeeded), bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::Socks4, ConnectOutcome::Refused), bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::Socks5, ConnectOutcome::Succeeded), bytes({5, 0, 0, 1, 0x7F, 0, 0, 1, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::Socks5, ConnectOutcome::Refused), bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::Socks5, ConnectOutcome::Unreachable), bytes({5, 4, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::Socks5, ConnectOutcome::Failed), bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(ReplyProtocol::HttpConnect, ConnectOutcome::Succeeded), "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(text(ReplyProtocol::HttpConnect, ConnectOutcome::Failed), "HTTP/1.1 502 Bad Gateway\r\n\r\n");
}

class ConnectorInNetns : public testing::Test {
protected:
    void SetUp() override
    {
        RUZI_REQUIRE_NETNS();
        ASSERT_TRUE(urt::tls::testonly::addTrustedRootForTests(testsupport::TestPki::instance().rootPem));
        m_doh = std::make_unique<ruzi::test::DohServer>(kZone);
        m_peers = std::make_unique<Peers>();
        m_harness = std::make_unique<HandshakeHarness>(proxy::doh::ResolverSettings{"localhost", 3s});
    }
    void TearDown() override
    {
        m_harness.reset();
        urt::tls::testonly::clearTrustedRootsForTests();
    }
    std::string proxy() const { return "127.0.0.1:" + std::to_string(m_harness->port()); }
    std::string http(const std::string &host) const
    {
        return "http://" + host + ":" + std::to_string(kHttpPort) + "/file";
    }

    std::unique_ptr<ruzi::test::DohServer> m_doh;
    std::unique_ptr<Peers> m_peers;
    std::unique_ptr<HandshakeHarness> m_harness;
};

TEST_F(ConnectorInNetns, curlThroughEachProtocol)
{
    const std::pair<std::string, std::string> cases[] = {
        {"--socks4 " + proxy(), http("127.0.0.1")},
        {"--socks5-hostname " + proxy(), http("web.test")},
        {"--socks5-hostname " + proxy(), http("web6.test")},
        {"-p -x http://" + proxy(), http("web.test")},
        {"-p -x http://" + proxy(), http("[::1]")},
    };
    for (const auto &[flags, url] : cases)
        EXPECT_EQ(run("curl -s --max-time 20 " + flags + " " + url), "tunnel body") << flags << " " << url;
    std::vector<std::string> outcomes = m_harness->waitForOutcomes(5);
    EXPECT_EQ(outcomes[1], "tcp 127.0.0.1:" + std::to_string(kHttpPort) + " early 0");
    EXPECT_EQ(outcomes[2], "tcp [::1]:" + std::to_string(kHttpPort) + " early 0");
    EXPECT_EQ(outcomes[4], "tcp [::1]:" + std::to_string(kHttpPort) + " early 0"); // the literal, not a lookup
    EXPECT_NE(m_doh->queries().find("\"name\": \"web.test\""), std::string::npos);
    EXPECT_EQ(m_doh->queries().find("::1"), std::string::npos);
}

TEST_F(ConnectorInNetns, ncatOverSocks4AndHttp)
{
    for (const char *type : {"socks4", "http"}) {
        std::string out = run("printf 'GET /file HTTP/1.0\\r\\n\\r\\n' | ncat --proxy " + proxy() + " --proxy-type "
                              + type + " 127.0.0.1 " + std::to_string(kHttpPort));
        EXPECT_NE(out.find("tunnel body"), std::string::npos) << type << ": " << out;
    }
}

TEST_F(ConnectorInNetns, pythonSocksRelaysUdp)
{
    std::string script = "import socks,socket\n"
                         "s=socks.socksocket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                         "s.set_proxy(socks.SOCKS5,'127.0.0.1'," + std::to_string(m_harness->port()) + ")\n"
                         "s.settimeout(10)\n"
                         "s.sendto(b'udp ping',('127.0.0.1'," + std::to_string(kUdpEchoPort) + "))\n"
                         "print(s.recvfrom(100)[0].decode(),end='')\n";
    ReadyProcess scratch;
    std::ofstream(scratch.dir() + "/client.py") << script;
    EXPECT_EQ(run("/usr/bin/python3 " + scratch.dir() + "/client.py"), "echo:udp ping");
    EXPECT_EQ(m_harness->waitForOutcomes(1).at(0), "udp 18");
}

TEST_F(ConnectorInNetns, pipelinedDataReachesTheDestination)
{
    std::string echo = bytes({kEchoPort >> 8, kEchoPort & 0xFF});
    std::string socks5 = bytes({5, 1, 0}) + bytes({5, 1, 0, 1, 127, 0, 0, 1}) + echo + "ping";
    EXPECT_EQ(hex(exchange(m_harness->port(), {socks5}, false, 16)),
              hex(bytes({5, 0}) + bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 0}) + "ping"));
    std::string connect = "CONNECT 127.0.0.1:" + std::to_string(kEchoPort) + " HTTP/1.1\r\nHost: x\r\n\r\nping";
    EXPECT_EQ(exchange(m_harness->port(), {connect}, false, 23), "HTTP/1.1 200 OK\r\n\r\nping");
    std::string socks4 = bytes({4, 1}) + echo + bytes({127, 0, 0, 1}) + "user" + bytes({0}) + "ping";
    EXPECT_EQ(hex(exchange(m_harness->port(), {socks4}, false, 12)), hex(bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}) + "ping"));
    std::string v6 = "CONNECT [::1]:" + std::to_string(kEchoPort) + " HTTP/1.1\r\n\r\n";
    EXPECT_EQ(exchange(m_harness->port(), {v6, "pong"}, false, 23), "HTTP/1.1 200 OK\r\n\r\npong");
}

struct RawCase {
    const char *name;
    std::vector<std::string> pieces;
    std::string reply;   // every byte the client receives before the close
    std::string outcome; // prefix of the recorded outcome
};

class RawHandshakesInNetns : public ConnectorInNetns, public testing::WithParamInterface<RawCase> {};

TEST_P(RawHandshakesInNetns, GetTheirExactBytes)
{
    const RawCase &c = GetParam();
    EXPECT_EQ(hex(exchange(m_harness->port(), c.pieces)), hex(c.reply));
    std::vector<std::string> outcomes = m_harness->waitForOutcomes(1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].substr(0, c.outcome.size()), c.outcome) << outcomes[0];
}

std::string port(std::uint16_t p)
{
    return bytes({p >> 8, p & 0xFF});
}

INSTANTIATE_TEST_SUITE_P(
    Connector, RawHandshakesInNetns,
    testing::Values(
        RawCase{"NotAProxyProtocol", {"GET / HTTP/1.1\r\n"}, "", "error: [71, 69, 84, 32, 47"},
        RawCase{"Socks4Bind", {bytes({4, 2, 0, 80, 127, 0, 0, 1, 0})}, bytes({4, 0x5B}), "error: SOCKS4"},
        RawCase{"Socks4ShortRequestIsNotGuessed", {bytes({4, 1, 0, 80, 127})}, "", "error: "},
        RawCase{"Socks4UserIdSplit",
                {bytes({4, 1}) + port(kClosedPort) + bytes({127, 0, 0, 1}) + "us", "er" + bytes({0})},
                bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}),
                "tcp 127.0.0.1:18089 early 0"},
        RawCase{"Socks5OnlyPassword", {bytes({5, 1, 2})}, bytes({5, 0xFF}), "error: "},
        RawCase{"Socks5Bind", {bytes({5, 1, 0}), bytes({5, 2, 0, 1, 127, 0, 0, 1, 0, 80})}, bytes({5, 0, 5, 7, 0}),
                "error: SOCKS5"},
        RawCase{"Socks5BadVersion", {bytes({5, 1, 0}), bytes({4, 1, 0, 1, 127, 0, 0, 1, 0, 80})},
                bytes({5, 0, 5, 1, 0}), "error: SOCKS5"},
        RawCase{"Socks5ReservedByte", {bytes({5, 1, 0}), bytes({5, 1, 1, 1, 127, 0, 0, 1, 0, 80})},
                bytes({5, 0, 5, 1, 0}), "error: SOCKS5"},
        RawCase{"Socks5AddressType", {bytes({5, 1, 0}), bytes({5, 1, 0, 5, 127, 0, 0, 1, 0, 80})},
                bytes({5, 0, 5, 8, 0}), "error: SOCKS5"},
        RawCase{"Socks5NameResolvesToNothing", {bytes({5, 1, 0}), bytes({5, 1, 0, 3, 12}) + "missing.test" + port(80)},
                bytes({5, 0, 5, 1, 0}), "error: SOCKS5"},
        RawCase{"Socks5Refused", {bytes({5, 1, 0}), bytes({5, 1, 0, 1, 127, 0, 0, 1}) + port(kClosedPort)},
                bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), "tcp 127.0.0.1:18089"},
        RawCase{"HttpOtherMethod", {"CONNECX a:1 HTTP/1.1\r\n\r\n"}, "", "error: CONNECT"},
        RawCase{"HttpBadPort", {"CONNECT web.test:99999 HTTP/1.1\r\n\r\n"}, "",
                "error: DOMAIN CONNECT web.test:99999 HTTP/1.1\r\n\r\n"},
        RawCase{"HttpNoPort", {"CONNECT web.test HTTP/1.1\r\n\r\n"}, "", "error: DOMAIN "},
        RawCase{"HttpRefused", {"CONNECT 127.0.0.1:18089 HTTP/1.1\r\n\r\n"}, "HTTP/1.1 502 Bad Gateway\r\n\r\n",
                "tcp 127.0.0.1:18089"},
        RawCase{"HeadLongerThanTheBuffer", {"CONNECT web.test:80 HTTP/1.1\r\nX: " + std::string(600, 'a')}, "",
                "error: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectorInNetns, udpDatagramsFromAnotherAddressAreRefused)
{
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_harness->port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    std::string hello = bytes({5, 1, 0}) + bytes({5, 3, 0, 1, 0, 0, 0, 0, 0, 0});
    ::send(tcp, hello.data(), 3, 0);
    char reply[12];
    ASSERT_EQ(::recv(tcp, reply, 2, MSG_WAITALL), 2);
    ::send(tcp, hello.data() + 3, 10, 0);
    ASSERT_EQ(::recv(tcp, reply, 10, MSG_WAITALL), 10);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::memcpy(&relay.sin_port, reply + 8, 2);
    std::string datagram = bytes({0, 0, 0, 1, 127, 0, 0, 1}) + port(kUdpEchoPort) + "sneak";
    for (const char *from : {"127.0.0.2", "127.0.0.1"}) {
        int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        ::sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&relay), sizeof relay);
        if (std::string(from) == "127.0.0.2") {
            // Bounded look for a wrong acceptance before the right sender goes.
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(m_harness->outcomes().empty());
        } else {
            EXPECT_EQ(m_harness->waitForOutcomes(1), std::vector<std::string>{"udp 15"});
        }
        ::close(udp);
    }
    ::close(tcp);
}

TEST_F(ConnectorInNetns, udpAssociationEndsOnTcpData)
{
    std::string got = exchange(m_harness->port(), {bytes({5, 1, 0}), bytes({5, 3, 0, 1, 0, 0, 0, 0, 0, 0}), "x"});
    ASSERT_EQ(got.size(), 15u) << hex(got);
    EXPECT_EQ(hex(got.substr(0, 10)), hex(bytes({5, 0}) + bytes({5, 0, 0, 1, 127, 0, 0, 1})));
    EXPECT_EQ(hex(got.substr(12)), hex(bytes({5, 1, 0})));
    EXPECT_EQ(m_harness->waitForOutcomes(1), std::vector<std::string>{"error: SOCKS5"});
}

class Dns64ConnectorInNetns : public ConnectorInNetns {};

TEST_F(Dns64ConnectorInNetns, synthesisedOnlyAnswersRetryForARecords)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Info);
    std::string request = bytes({5, 1, 0}) + bytes({5, 1, 0, 3, 12}) + "synth64.test" + port(kEchoPort) + "hi";
    EXPECT_EQ(hex(exchange(m_harness->port(), {request}, false, 14)),
              hex(bytes({5, 0}) + bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 0}) + "hi"));
    EXPECT_EQ(m_harness->waitForOutcomes(1).at(0), "tcp 127.0.0.1:18081 early 2");
    std::vector<std::string> lines = capture->messages("proxy::connector");
    EXPECT_EQ(lines, (std::vector<std::string>{"IPv4 unavailable for DNS64 network, retrying A records.",
                                               "Using IP addresses: [127.0.0.1]"}));
    EXPECT_EQ(capture->messages("network_info"), std::vector<std::string>{"dns64_prefix: 64:ff9b::c000:aa"});
}

} // namespace

// The proxy with credentials, as the program starts it: only a client that
// gives them is carried; one without, with wrong ones, or over SOCKS4 (which
// has no password) is refused before any destination is looked at.
constexpr const char *kUser = "proxy-user-5f0c";
constexpr const char *kPassword = "c8d1e4b7a2f94e06b3d5";

class AuthenticatedConnectorInNetns : public ConnectorInNetns {
protected:
    void SetUp() override
    {
        ConnectorInNetns::SetUp();
        if (IsSkipped())
            return;
        m_harness.reset();
        m_harness = std::make_unique<HandshakeHarness>(
            proxy::doh::ResolverSettings{"localhost", 3s},
            std::make_shared<const proxy::connector::ProxyCredentials>(kUser, kPassword));
    }
};

TEST_F(AuthenticatedConnectorInNetns, curlNeedsTheCredentials)
{
    const std::string good = std::string(" --proxy-user ") + kUser + ":" + kPassword;
    const std::string wrong = std::string(" --proxy-user ") + kUser + ":not-the-password";
    struct Case {
        std::string flags;
        bool carried;
    };
    const Case cases[] = {
        {"--socks5-hostname " + proxy() + good, true},
        {"--socks5 " + proxy() + good, true},
        {"-p -x http://" + proxy() + good, true},
        {"--socks5-hostname " + proxy(), false},
        {"--socks5-hostname " + proxy() + wrong, false},
        {"-p -x http://" + proxy(), false},
        {"-p -x http://" + proxy() + wrong, false},
        {"--socks4 " + proxy() + good, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run("curl -s --max-time 20 " + c.flags + " " + http("127.0.0.1")), c.carried ? "tunnel body" : "")
            << c.flags;
    std::vector<std::string> outcomes = m_harness->waitForOutcomes(std::size(cases));
    ASSERT_EQ(outcomes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcomes[i].substr(0, 4), cases[i].carried ? "tcp " : "erro") << cases[i].flags << ": " << outcomes[i];
    // Nothing of a refused client reached the resolver.
    EXPECT_EQ(m_doh->queries().find("web.test"), std::string::npos);
}

TEST_F(AuthenticatedConnectorInNetns, refusedHttpClientIsChallenged)
{
    std::string out = run("curl -s -i --max-time 20 -p -x http://" + proxy() + " " + http("web.test"));
    EXPECT_NE(out.find("407 Proxy Authentication Required"), std::string::npos) << out;
    EXPECT_NE(out.find("Proxy-Authenticate: Basic"), std::string::npos) << out;
}

class AuthenticatedRawInNetns : public AuthenticatedConnectorInNetns,
                                public testing::WithParamInterface<RawCase> {};

TEST_P(AuthenticatedRawInNetns, GetTheirExactBytes)
{
    const RawCase &c = GetParam();
    EXPECT_EQ(hex(exchange(m_harness->port(), c.pieces)), hex(c.reply));
    std::vector<std::string> outcomes = m_harness->waitForOutcomes(1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].substr(0, c.outcome.size()), c.outcome) << outcomes[0];
}

std::string login(const std::string &user, const std::string &password)
{
    return bytes({1, int(user.size())}) + user + bytes({int(password.size())}) + password;
}

INSTANTIATE_TEST_SUITE_P(
    Connector, AuthenticatedRawInNetns,
    testing::Values(
        RawCase{"Socks5OnlyNoAuthentication", {bytes({5, 1, 0})}, bytes({5, 0xFF}), "error: no user/password"},
        RawCase{"Socks5WrongPassword", {bytes({5, 2, 0, 2}), login(kUser, "wrong")}, bytes({5, 2, 1, 1}),
                "error: wrong user name or password"},
        RawCase{"Socks5WrongUser", {bytes({5, 1, 2}), login("someone", kPassword)}, bytes({5, 2, 1, 1}),
                "error: wrong user name or password"},
        RawCase{"Socks5PasswordPrefix", {bytes({5, 1, 2}), login(kUser, std::string(kPassword).substr(0, 5))},
                bytes({5, 2, 1, 1}), "error: wrong user name or password"},
        RawCase{"Socks5NotAUserPasswordRequest", {bytes({5, 1, 2}), bytes({5, 1, 0, 1})}, bytes({5, 2}),
                "error: not a user/password"},
        RawCase{"Socks5LoginThenRequest",
                {bytes({5, 1, 2}), login(kUser, kPassword), bytes({5, 1, 0, 1, 127, 0, 0, 1}) + port(kClosedPort)},
                bytes({5, 2, 1, 0}) + bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), "tcp 127.0.0.1:18089"},
        RawCase{"Socks4Refused", {bytes({4, 1}) + port(kClosedPort) + bytes({127, 0, 0, 1, 0})}, bytes({4, 0x5B}),
                "error: SOCKS4"},
        RawCase{"HttpWithoutAuthorization", {"CONNECT 127.0.0.1:18089 HTTP/1.1\r\n\r\n"},
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                "Content-Length: 0\r\n\r\n",
                "error: CONNECT without"},
        RawCase{"HttpOtherScheme",
                {"CONNECT 127.0.0.1:18089 HTTP/1.1\r\nProxy-Authorization: Bearer cHJveHk=\r\n\r\n"},
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                "Content-Length: 0\r\n\r\n",
                "error: CONNECT without"},
        // base64 of "proxy-user-5f0c:c8d1e4b7a2f94e06b3d5", the header name in other case
        RawCase{"HttpBasic",
                {"CONNECT 127.0.0.1:18089 HTTP/1.1\r\nproxy-AUTHORIZATION:  basic "
                 "cHJveHktdXNlci01ZjBjOmM4ZDFlNGI3YTJmOTRlMDZiM2Q1\r\n\r\n"},
                "HTTP/1.1 502 Bad Gateway\r\n\r\n", "tcp 127.0.0.1:18089"}),
    [](const auto &info) { return std::string(info.param.name); });
