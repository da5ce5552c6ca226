// The tunnel configuration document: its reading rules with their exact
// errors, and a written form that reads back and that independent JSON
// tools see as compact text in declared key order.
#include "RunTool.h"
#include "ruzi_proxy/api/RuziConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ruzi_proxy::api;
using urt::json::Ipv4Address;
using urt::json::Ipv6Address;
using urt::json::Uuid;

namespace {

const std::string kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
const std::string kToken = "a3bb189e-8bf9-3888-9912-ace4e6543002";

// A configuration as the writer produces it; cases replace one piece.
std::string configText(const std::string &registrationId = "\"" + kId + "\"",
                       const std::string &routing = "[1,2,3]",
                       const std::string &endpoint = R"({"v4":"192.0.2.10","v6":"2001:db8::10"})",
                       const std::string &secretExtra = "", const std::string &apiToken = "\"" + kToken + "\"")
{
    return R"({"secret_config":{"registration_id":)" + registrationId + R"(,"api_token":)" + apiToken
        + R"(,"secret_key":"c2VjcmV0","public_key":"cHVibGlj")" + secretExtra
        + R"(},"client_config":{"own_public_key":"cHVibGlj","registration_id":)" + registrationId
        + R"(,"interface":{"v4":"172.16.0.2","v6":"fd01:5ca1:ab1e::2"},"endpoint":)" + endpoint
        + R"(,"public_key":"ZWRnZQ==","routing_id":)" + routing + "}}";
}

RuziConfig expectedConfig()
{
    RuziConfig c;
    c.secret_config = {RegistrationId::plain(*Uuid::parse(kId)), *Uuid::parse(kToken), "c2VjcmV0", "cHVibGlj"};
    c.client_config.own_public_key = "cHVibGlj";
    c.client_config.registration_id = RegistrationId::plain(*Uuid::parse(kId));
    c.client_config.interface = {*Ipv4Address::parse("172.16.0.2"), *Ipv6Address::parse("fd01:5ca1:ab1e::2")};
    c.client_config.endpoint = {*Ipv4Address::parse("192.0.2.10"), *Ipv6Address::parse("2001:db8::10")};
    c.client_config.public_key = "ZWRnZQ==";
    c.client_config.routing_id = {1, 2, 3};
    return c;
}

TEST(RuziConfig, WrittenFormIsExactlyTheReference)
{
    std::string text;
    writeRuziConfig(expectedConfig(), text);
    EXPECT_EQ(text, configText());
    auto back = readRuziConfig(text);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), expectedConfig());
}

TEST(RuziConfig, IndependentToolsSeeCompactTextInDeclaredOrder)
{
    RuziConfig c = expectedConfig();
    c.secret_config.secret_key = "quote\" backslash\\ slash/ tab\t nl\n ctl\x01 é";
    c.secret_config.registration_id = RegistrationId::paired(c.secret_config.registration_id.uuid);
    std::string text;
    writeRuziConfig(c, text);

    int status = -1;
    EXPECT_EQ(testsupport::runTool("jq -c .", text, &status), text + "\n");
    EXPECT_EQ(status, 0);
    // Every key path in document order, as Python's own reader sees them.
    std::string script = "import sys, json\n"
                         "def walk(v, p):\n"
                         "    if isinstance(v, dict):\n"
                         "        for k, x in v.items(): print(p + k); walk(x, p + k + '.')\n"
                         "doc = sys.stdin.read()\n"
                         "walk(json.loads(doc), '')\n"
                         "assert json.dumps(json.loads(doc), separators=(',', ':'), ensure_ascii=False) == doc\n";
    std::string keys =
        testsupport::runTool(testsupport::python3() + " -c " + testsupport::shellQuote(script), text, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(keys, "secret_config\nsecret_config.registration_id\nsecret_config.api_token\n"
                    "secret_config.secret_key\nsecret_config.public_key\nclient_config\n"
                    "client_config.own_public_key\nclient_config.registration_id\nclient_config.interface\n"
                    "client_config.interface.v4\nclient_config.interface.v6\nclient_config.endpoint\n"
                    "client_config.endpoint.v4\nclient_config.endpoint.v6\nclient_config.public_key\n"
                    "client_config.routing_id\n");
    auto back = readRuziConfig(text);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), c);
}

TEST(RuziConfig, OtherKeyOrderAndUnknownKeysReadToTheSameValue)
{
    std::string text = R"({"x":{"deep":[{"a":1},[2,3]]},"client_config":{"routing_id":[1,2,3],"public_key":"ZWRnZQ==",
        "endpoint":["192.0.2.10","2001:db8::10"],"extra":[null,{"q":"w"}],
        "interface":{"v6":"fd01:5ca1:ab1e::2","v4":"172.16.0.2"},"registration_id":")" + kId + R"(",
        "own_public_key":"cHVibGlj"},
        "secret_config":{"public_key":"cHVibGlj","secret_key":"c2VjcmV0","api_token":")"
        + "A3BB189E-8BF9-3888-9912-ACE4E6543002" + R"(","registration_id":"urn:uuid:)" + kId + R"("}} )" + "\n";
    auto c = readRuziConfig(text);
    ASSERT_TRUE(c.ok()) << c.error().display();
    EXPECT_EQ(c.value(), expectedConfig());
}

struct FaultCase {
    const char *name;
    std::string text;
    std::string error;
};

class RuziConfigFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(RuziConfigFaults, FailWithExactError)
{
    auto c = readRuziConfig(GetParam().text);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().message(), GetParam().error);
}

const std::string kUntagged = "data did not match any variant of untagged enum RegistrationId";

INSTANTIATE_TEST_SUITE_P(
    Rules, RuziConfigFaults,
    testing::Values(
        FaultCase{"EndpointWithPort", configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"192.0.2.10:80","v6":"::1"})"),
                  "invalid IPv4 address syntax"},
        FaultCase{"EndpointMissingV6", configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"192.0.2.10"})"),
                  "missing field `v6`"},
        FaultCase{"EndpointV6InBrackets", configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"1.2.3.4","v6":"[::1]"})"),
                  "invalid IPv6 address syntax"},
        FaultCase{"EndpointShortArray", configText("\"" + kId + "\"", "[1,2,3]", R"(["1.2.3.4"])"),
                  "invalid length 1, expected struct RuziEndpoint with 2 elements"},
        FaultCase{"EndpointAsText", configText("\"" + kId + "\"", "[1,2,3]", R"("1.2.3.4")"),
                  "invalid type: string \"1.2.3.4\", expected struct RuziEndpoint"},
        FaultCase{"RoutingTwo", configText("\"" + kId + "\"", "[1,2]"), "invalid length 2, expected an array of length 3"},
        FaultCase{"RoutingFour", configText("\"" + kId + "\"", "[1,2,3,4]"), "trailing characters"},
        FaultCase{"Routing256", configText("\"" + kId + "\"", "[1,256,3]"), "invalid value: integer `256`, expected u8"},
        FaultCase{"RoutingNegative", configText("\"" + kId + "\"", "[1,-1,3]"), "invalid value: integer `-1`, expected u8"},
        FaultCase{"RoutingFraction", configText("\"" + kId + "\"", "[1,1.0,3]"),
                  "invalid type: floating point `1.0`, expected u8"},
        FaultCase{"RoutingText", configText("\"" + kId + "\"", "\"AQID\""),
                  "invalid type: string \"AQID\", expected an array of length 3"},
        FaultCase{"RegistrationIdSecondNotNull", configText("[\"" + kId + "\",1]"), kUntagged},
        FaultCase{"RegistrationIdOneElement", configText("[\"" + kId + "\"]"), kUntagged},
        FaultCase{"RegistrationIdThreeElements", configText("[\"" + kId + "\",null,null]"), kUntagged},
        FaultCase{"RegistrationId35", configText("\"" + kId.substr(1) + "\""), kUntagged},
        FaultCase{"RegistrationIdNumber", configText("7"), kUntagged},
        FaultCase{"ApiTokenNull", configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"1.2.3.4","v6":"::1"})", "", "null"),
                  "invalid type: null, expected a UUID string"},
        FaultCase{"ApiTokenBad", configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"1.2.3.4","v6":"::1"})", "", "\"x\""),
                  "UUID parsing failed: invalid length: expected 32, 36 or 45 characters, found 1"},
        FaultCase{"SecretKeyTwice",
                  configText("\"" + kId + "\"", "[1,2,3]", R"({"v4":"1.2.3.4","v6":"::1"})", R"(,"secret_key":"x")"),
                  "duplicate field `secret_key`"},
        FaultCase{"TrailingCharacter", configText() + " x", "trailing characters"},
        FaultCase{"SecondObject", configText() + configText(), "trailing characters"},
        FaultCase{"MissingClientConfig", R"({"secret_config":{}})", "missing field `registration_id`"},
        FaultCase{"TopLevelArrayTooShort", "[]", "invalid length 0, expected struct RuziConfig with 2 elements"},
        FaultCase{"SecretAsNull", R"({"secret_config":null})", "invalid type: null, expected struct RuziSecretConfig"}),
    [](const testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST(RuziConfig, ValidTextFollowedByWhitespaceReads)
{
    EXPECT_TRUE(readRuziConfig(configText() + "  \n").ok());
}

TEST(RegistrationIdForms, AllUuidTextsReadToOneValueAndFormsSurviveRoundTrip)
{
    std::string upper = kId;
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string simple = kId;
    simple.erase(std::remove(simple.begin(), simple.end(), '-'), simple.end());
    for (const std::string &form : {kId, upper, simple, "urn:uuid:" + kId}) {
        auto c = readRuziConfig(configText("\"" + form + "\""));
        ASSERT_TRUE(c.ok()) << form << ": " << c.error().display();
        EXPECT_EQ(c.value().secret_config.registration_id, RegistrationId::plain(*Uuid::parse(kId)));
    }
    auto paired = readRuziConfig(configText("[\"" + upper + "\" , null]"));
    ASSERT_TRUE(paired.ok()) << paired.error().display();
    EXPECT_EQ(paired.value().client_config.registration_id, RegistrationId::paired(*Uuid::parse(kId)));

    std::string written;
    writeRuziConfig(paired.value(), written);
    EXPECT_NE(written.find(R"("registration_id":[")" + kId + R"(",null])"), std::string::npos) << written;
    auto again = readRuziConfig(written);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), paired.value());
}

TEST(RuziConfig, ArrayFormReadsToTheSameValue)
{
    std::string text = R"([[")" + kId + R"(",")" + kToken + R"(","c2VjcmV0","cHVibGlj"],["cHVibGlj",")" + kId
        + R"(",["172.16.0.2","fd01:5ca1:ab1e::2"],["192.0.2.10","2001:db8::10"],"ZWRnZQ==",[1,2,3]]])";
    auto c = readRuziConfig(text);
    ASSERT_TRUE(c.ok()) << c.error().display();
    EXPECT_EQ(c.value(), expectedConfig());
}

} // namespace
