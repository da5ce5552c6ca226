// Whole exchanges against the scripted HTTPS server, in a network namespace
// of their own so that port 443 on 127.0.0.1 and ::1 belongs to the test
// and "localhost" resolves to both.
#include "NetnsRun.h"
#include "ScriptedHttpsServer.h"
#include "TestSupport.h"
#include "https_client/Client.h"
#include "https_client/Connect.h"
#include "https_client/Request.h"
#include "https_client/Response.h"
#include "urt/tls/TestRoots.h"

#include <gtest/gtest.h>

using namespace https_client;
using namespace std::chrono_literals;
using ruzi::test::ScriptEntry;
using ruzi::test::ScriptedHttpsServer;
using urt::IoError;
using urt::Result;

namespace {

struct Call {
    Method method = Method::Get;
    std::string path = "/";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    ReadLimits limits;
};

urt::Async<Result<Response>> exchange(const Client *client, Call call)
{
    Request request = client->request(call.method, call.path);
    for (auto &[name, value] : call.headers)
        request.header(name, value);
    auto body = std::span(reinterpret_cast<const std::uint8_t *>(call.body.data()), call.body.size());
    Result<Stream> stream = co_await request.send(body);
    if (!stream)
        co_return stream.error();
    co_return co_await https_read_response(*stream, call.limits);
}

urt::Async<Result<Response>> bounded(urt::Async<Result<Response>> inner)
{
    auto raced = urt::test::withTimeout(std::move(inner), 20s);
    std::optional<Result<Response>> out = co_await raced;
    if (!out)
        co_return IoError::withMessage(IoError::Kind::Other, "test: no result within 20 s");
    co_return std::move(*out);
}

Result<Response> run(const Client &client, Call call = {})
{
    return urt::test::runOnRuntime(bounded(exchange(&client, std::move(call))), "RUZI API");
}

std::string bodyOf(const Response &r)
{
    return std::string(r.body.begin(), r.body.end());
}

TEST(HttpsClient, casesInANetworkNamespace)
{
    ruzi::test::runInNetns("*InNetns*", ruzi::test::baseHosts());
}

TEST(HttpsClient, emptyAddressListIsRefused)
{
    auto attempt = []() -> urt::Async<Result<urt::tls::Connected>> { co_return co_await connect_any("localhost", {}); };
    Result<urt::tls::Connected> r = urt::test::runOnRuntime(attempt());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), IoError::Kind::ConnectionRefused);
    EXPECT_EQ(r.error().message(), "Unable to connect to host");
}

TEST(HttpsClient, splitByFamilyKeepsOrder)
{
    auto ip = [](const char *t) { return *urt::net::IpAddress::parse(t); };
    auto [v4, v6] = split_by_family({ip("10.0.0.2"), ip("::2"), ip("10.0.0.1"), ip("::1")});
    EXPECT_EQ(v4, (urt::net::AddressList{ip("10.0.0.2"), ip("10.0.0.1")}));
    EXPECT_EQ(v6, (urt::net::AddressList{ip("::2"), ip("::1")}));
}

class HttpsInNetns : public testing::Test {
protected:
    void SetUp() override
    {
        RUZI_REQUIRE_NETNS();
        ASSERT_TRUE(urt::tls::testonly::addTrustedRootForTests(testsupport::TestPki::instance().rootPem));
    }
    void TearDown() override { urt::tls::testonly::clearTrustedRootsForTests(); }
};

TEST_F(HttpsInNetns, exactRequestBytesAndALengthBodyOneBytePerRecord)
{
    ScriptedHttpsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 1}});
    Client client("localhost");
    client.setUserAgent("Vodo Dozuv AVI");
    Call call{Method::Get, "/dns-query?name=a.test&type=A", {{"Accept", "application/dns-json"}}, "", {}};
    Result<Response> r = run(client, call);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(bodyOf(*r), "0123456789");
    EXPECT_EQ(r->header("content-length"), "10");
    EXPECT_EQ(server.request(0), "GET /dns-query?name=a.test&type=A HTTP/1.1\r\nHost: localhost\r\n"
                                 "User-Agent: Vodo Dozuv AVI\r\naccept: application/dns-json\r\n\r\n");
}

TEST_F(HttpsInNetns, putCarriesItsBodyAndLength)
{
    ScriptedHttpsServer server({{"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}});
    Client client("localhost");
    Result<Response> r = run(client, {Method::Put, "/v0/reg/id", {{"Content-Type", "application/json"}}, "{\"k\":1}", {}});
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(server.request(0), "PUT /v0/reg/id HTTP/1.1\r\nHost: localhost\r\nContent-Length: 7\r\n"
                                 "content-type: application/json\r\n\r\n{\"k\":1}");
}

struct BodyCase {
    const char *name;
    ScriptEntry entry;
    std::string body;  // expected body when error is empty
    const char *error; // expected error message, "" for success
    ReadLimits limits = {};
};

class HttpsBodiesInNetns : public HttpsInNetns, public testing::WithParamInterface<BodyCase> {};

TEST_P(HttpsBodiesInNetns, ReadAsFramed)
{
    const BodyCase &c = GetParam();
    ScriptedHttpsServer server({c.entry});
    Client client("localhost");
    Result<Response> r = run(client, {Method::Get, "/", {}, "", c.limits});
    if (*c.error) {
        ASSERT_FALSE(r.ok()) << bodyOf(*r);
        EXPECT_EQ(r.error().message().substr(0, std::string(c.error).size()), c.error) << r.error().message();
    } else {
        ASSERT_TRUE(r.ok()) << r.error().describe();
        EXPECT_EQ(bodyOf(*r), c.body);
    }
}

const char *kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Https, HttpsBodiesInNetns,
    testing::Values(
        BodyCase{"ChunkedOneBytePerRecord", {kChunked, 1}, "abcdefg", ""},
        BodyCase{"ChunkedWinsOverLength",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
                 "abc",
                 ""},
        BodyCase{"GzipThenChunkedStaysCoded",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n\x1f\x8b\r\n0\r\n\r\n"},
                 "\x1f\x8b",
                 ""},
        BodyCase{"CapitalChunkedIsNotChunked",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
                 "3\r\nabc\r\n0\r\n\r\n",
                 ""},
        BodyCase{"CloseDelimitedWithCloseNotify", {"HTTP/1.1 200 OK\r\n\r\nto the end", 3}, "to the end", ""},
        BodyCase{"CloseDelimitedCutIsNoBody",
                 {"HTTP/1.1 200 OK\r\n\r\ncut", 16384, "cut"},
                 "",
                 "EOF reached when reading TLS data"},
        BodyCase{"NoContentReadsNothingMore", {"HTTP/1.1 204 No Content\r\n\r\n", 16384, "hold"}, "", ""},
        BodyCase{"LengthZeroReadsNothingMore",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nextra", 16384, "hold"},
                 "",
                 ""},
        BodyCase{"BytesPastLengthDropped", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 16384, "hold"}, "abc", ""},
        BodyCase{"LengthNotReached",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", 16384, "cut"},
                 "",
                 "EOF reached when reading TLS data"},
        BodyCase{"HugeChunkSize",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab", 16384, "hold"},
                 "",
                 "response body too large"},
        BodyCase{"ChunkSizeOverflow",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nab", 16384, "hold"},
                 "",
                 "invalid chunk size line"},
        BodyCase{"HugeContentLength",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n", 16384, "hold"},
                 "",
                 "response body too large"},
        BodyCase{"ContentLengthNotANumber",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n", 16384, "hold"},
                 "",
                 "invalid Content-Length"},
        BodyCase{"TransferEncodingNotUtf8",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \xff\r\n\r\n", 16384, "hold"},
                 "",
                 "invalid Transfer-Encoding"},
        BodyCase{"MalformedHead",
                 {"HTTP/1.1 200 OK\r\nBad Header\r\n\r\n", 16384, "hold"},
                 "",
                 "malformed response head: invalid header name"},
        BodyCase{"HeadTooLarge",
                 {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 16384, "hold"},
                 "",
                 "response head too large"},
        BodyCase{"CloseDelimitedTooLarge",
                 {"HTTP/1.1 200 OK\r\n\r\n" + std::string(100, 'z')},
                 "",
                 "response body too large",
                 ReadLimits{64 * 1024, 50}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpsInNetns, localhostRacesBothFamilies)
{
    for (const char *only : {"::1", "127.0.0.1"}) {
        ScriptedHttpsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, {only});
        Result<Response> r = run(Client("localhost"));
        ASSERT_TRUE(r.ok()) << only << ": " << r.error().describe();
        EXPECT_EQ(bodyOf(*r), "ok");
    }
}

TEST_F(HttpsInNetns, ipv6HandshakeWinsWhileIpv4Hangs)
{
    ScriptedHttpsServer silent({{"", 16384, "hold", "silent"}}, {"127.0.0.1"});
    ScriptedHttpsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6"}}, {"::1"});
    Result<Response> r = run(Client("localhost"));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(bodyOf(*r), "v6");
}

TEST_F(HttpsInNetns, nothingListeningIsRefused)
{
    Result<Response> r = run(Client("localhost"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), IoError::Kind::ConnectionRefused) << r.error().describe();
}

TEST_F(HttpsInNetns, fixedAddressSkipsTheLookupAndKeepsItsPort)
{
    // tls.test is not in the namespace's hosts file: only the fixed address
    // can reach the server.
    ScriptedHttpsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nf"}}, {"127.0.0.1"}, 8443);
    Client client = Client::withAddress("tls.test", *urt::net::IpAddress::parse("127.0.0.1"), 8443);
    Result<Response> r = run(client);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(server.request(0), "GET / HTTP/1.1\r\nHost: tls.test\r\n\r\n");
    Result<Response> looked = run(Client("tls.test"));
    EXPECT_FALSE(looked.ok());
}

TEST_F(HttpsInNetns, serverIsRefusedWithoutTheTestRoot)
{
    urt::tls::testonly::clearTrustedRootsForTests();
    // Both families answer, so whichever attempt fails last fails on the
    // certificate.
    ScriptEntry ok{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    ScriptedHttpsServer server({ok, ok}, {"127.0.0.1", "::1"});
    Result<Response> r = run(Client("localhost"));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("certificate verify failed"), std::string::npos) << r.error().describe();
}

TEST_F(HttpsInNetns, injectedPathFailsBeforeAnyConnection)
{
    // Nothing listens: a connect attempt would fail with connection refused.
    Result<Response> r = run(Client("localhost"), {Method::Put, "/v0/reg/x\r\nX-Admin: 1", {}, "{}", {}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), IoError::Kind::InvalidData);
}

} // namespace
