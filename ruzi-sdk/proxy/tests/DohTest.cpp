// DNS over HTTPS against the local JSON resolver, and DNS64 detection
// through a private /etc/hosts, each in a network namespace of its own.
#include "CaptureSink.h"
#include "DohServer.h"
#include "NetnsRun.h"
#include "TestSupport.h"
#include "doh/Dns64Detection.h"
#include "doh/DohQuery.h"
#include "doh/ResolveHost.h"
#include "urt/tls/TestRoots.h"

#include <gtest/gtest.h>

using namespace proxy::doh;
using namespace std::chrono_literals;
using urt::IoError;
using urt::Result;
using urt::net::AddressList;
using urt::net::IpAddress;

namespace {

IpAddress ip(const char *text)
{
    return *IpAddress::parse(text);
}

std::array<std::uint8_t, 16> v6(const char *text)
{
    return ip(text).v6Bytes();
}

TEST(DohQuery, pathEncodesTheNameAsOneQueryValue)
{
    EXPECT_EQ(queryPath("a-b.c_d~e", QueryType::A), "/dns-query?name=a-b.c_d~e&type=A");
    EXPECT_EQ(queryPath("x&type=AAAA#=y z", QueryType::AAAA),
              "/dns-query?name=x%26type%3DAAAA%23%3Dy%20z&type=AAAA");
    EXPECT_EQ(queryPath("\xc3\xa9/%", QueryType::A), "/dns-query?name=%C3%A9%2F%25&type=A");
}

TEST(Dns64, addressOfTheWellKnownTails)
{
    EXPECT_EQ(network_info::dns64AddressIn({ip("192.0.0.170"), ip("64:ff9b::c000:aa")}), v6("64:ff9b::c000:aa"));
    EXPECT_EQ(network_info::dns64AddressIn({ip("2001:db8::1"), ip("2001:db8:1::c000:ab")}), v6("2001:db8:1::c000:ab"));
    EXPECT_EQ(network_info::dns64AddressIn({ip("192.0.0.171")}), v6("::"));
    EXPECT_EQ(network_info::dns64AddressIn({ip("64:ff9b::c000:ac")}), v6("::"));
}

TEST(Doh, casesInANetworkNamespace)
{
    ruzi::test::runInNetns("*DohInNetns*", ruzi::test::baseHosts());
}

TEST(Doh, dns64CasesInANetworkNamespace)
{
    ruzi::test::runInNetns("*Dns64InNetns*", ruzi::test::baseHosts() + "64:ff9b::c000:ab ipv4only.arpa\n");
}

const char *kZone = R"({
  "a.test": {"A": ["192.0.2.1", "192.0.2.2"], "AAAA": ["2001:db8::1"]},
  "v4only.test": {"A": ["192.0.2.7"], "no_answer_key": false},
  "alias.test": {"CNAME": "target.test."},
  "mixed.test": {"A": ["192.0.2.9"], "AAAA": ["64:ff9b::c000:209", "2001:db8::9"]},
  "slow-aaaa.test": {"A": ["192.0.2.3"], "AAAA": ["2001:db8::3"], "delay": {"AAAA": 5}},
  "slow.test": {"A": ["192.0.2.4"], "delay": {"A": 5, "AAAA": 5}},
  "failing.test": {"status": 2},
  "noanswer.test": {"no_answer_key": true},
  "broken.test": {"raw": "{\"Status\": 0, \"Answer\": [1"},
  "garbage.test": {"raw": "<html>"},
  "x&type=AAAA#=y": {"A": ["192.0.2.5"]}
})";

class DohInNetns : public testing::Test {
protected:
    void SetUp() override
    {
        RUZI_REQUIRE_NETNS();
        ASSERT_TRUE(urt::tls::testonly::addTrustedRootForTests(testsupport::TestPki::instance().rootPem));
        m_server = std::make_unique<ruzi::test::DohServer>(kZone);
    }
    void TearDown() override { urt::tls::testonly::clearTrustedRootsForTests(); }

    static ResolveContext context(std::chrono::nanoseconds timeout = 3s, const char *dns64 = "::")
    {
        return ResolveContext{ResolverSettings{"localhost", timeout}, v6(dns64)};
    }

    static Result<AddressList> query(const char *name, QueryType type, std::chrono::nanoseconds timeout = 3s)
    {
        return urt::test::runOnRuntime(doh_query(ResolverSettings{"localhost", timeout}, name, type), "RUZI PROXY");
    }

    static Result<AddressList> resolve(const char *name, ResolveContext c, bool aOnly = false)
    {
        return urt::test::runOnRuntime(resolve_host(std::move(c), name, aOnly), "RUZI PROXY");
    }

    std::unique_ptr<ruzi::test::DohServer> m_server;
};

TEST_F(DohInNetns, queryCarriesItsHeadersAndYieldsAnswerOrder)
{
    Result<AddressList> r = query("a.test", QueryType::A);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, (AddressList{ip("192.0.2.1"), ip("192.0.2.2")}));
    std::string log = m_server->queries();
    EXPECT_NE(log.find(R"("accept": "application/dns-json")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("agent": "Vodo Dozuv AVI")"), std::string::npos) << log;
}

TEST_F(DohInNetns, specialCharactersStayInsideTheName)
{
    Result<AddressList> r = query("x&type=AAAA#=y", QueryType::A);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, (AddressList{ip("192.0.2.5")}));
}

struct QueryCase {
    const char *name;
    const char *host;
    IoError::Kind kind;
    const char *message; // prefix
};

class DohFailuresInNetns : public DohInNetns, public testing::WithParamInterface<QueryCase> {};

TEST_P(DohFailuresInNetns, GiveTheirErrors)
{
    Result<AddressList> r = query(GetParam().host, QueryType::A, 1s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), GetParam().kind);
    EXPECT_EQ(r.error().message().substr(0, std::string(GetParam().message).size()), GetParam().message)
        << r.error().message();
}

INSTANTIATE_TEST_SUITE_P(
    Doh, DohFailuresInNetns,
    testing::Values(QueryCase{"Timeout", "slow.test", IoError::Kind::Other, "DNS timeout error."},
                    QueryCase{"NonZeroStatus", "failing.test", IoError::Kind::Other, "DNS response error."},
                    QueryCase{"NoAnswerMember", "noanswer.test", IoError::Kind::Other, "DNS response error."},
                    QueryCase{"Nxdomain", "missing.test", IoError::Kind::Other, "DNS response error."},
                    QueryCase{"TruncatedJson", "broken.test", IoError::Kind::UnexpectedEof, ""},
                    QueryCase{"NotJson", "garbage.test", IoError::Kind::InvalidData, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DohInNetns, aliasOnlyAnswerIsAnEmptyList)
{
    Result<AddressList> r = query("alias.test", QueryType::A);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE(r->empty());
}

TEST_F(DohInNetns, resolutionGivesALastThenAaaa)
{
    Result<AddressList> r = resolve("a.test", context());
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, (AddressList{ip("192.0.2.1"), ip("192.0.2.2"), ip("2001:db8::1")}));
    Result<AddressList> aOnly = resolve("a.test", context(), true);
    ASSERT_TRUE(aOnly.ok());
    EXPECT_EQ(*aOnly, (AddressList{ip("192.0.2.1"), ip("192.0.2.2")}));
}

TEST_F(DohInNetns, oneTimedOutQueryLeavesTheOther)
{
    Result<AddressList> r = resolve("slow-aaaa.test", context(1s));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, (AddressList{ip("192.0.2.3")}));
}

TEST_F(DohInNetns, bothFailedIsTheResolutionError)
{
    Result<AddressList> r = resolve("failing.test", context());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "DNS resolution error.");
}

TEST_F(DohInNetns, dns64PrefixFilterKeepsOtherAddresses)
{
    Result<AddressList> r = resolve("mixed.test", context(3s, "64:ff9b::c000:ab"));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, (AddressList{ip("192.0.2.9"), ip("2001:db8::9")}));
    // A prefix differing in its first 12 bytes removes nothing.
    Result<AddressList> other = resolve("mixed.test", context(3s, "64:ff9c::c000:ab"));
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->size(), 3u);
}

class Dns64InNetns : public testing::Test {
protected:
    void SetUp() override { RUZI_REQUIRE_NETNS(); }
};

TEST_F(Dns64InNetns, detectedFromThePrivateHostsEntry)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Info);
    std::array<std::uint8_t, 16> found = urt::test::runOnRuntime(network_info::detect_dns64(), "RUZI PROXY");
    EXPECT_EQ(found, v6("64:ff9b::c000:ab"));
    EXPECT_EQ(capture->messages("network_info"), std::vector<std::string>{"dns64_prefix: 64:ff9b::c000:ab"});
}

TEST_F(DohInNetns, noDns64WithoutTheEntry)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Info);
    EXPECT_EQ(urt::test::runOnRuntime(network_info::detect_dns64()), v6("::"));
    EXPECT_EQ(capture->messages("network_info"), std::vector<std::string>{"dns64_prefix: ::"});
}

} // namespace
