// Building the tunnel configuration from a registration answer.
#include "RunTool.h"
#include "ruzi_proxy/api/RuziApiError.h"
#include "ruzi_proxy/api/RuziConfigBuilder.h"

#include <gtest/gtest.h>

using namespace ruzi_proxy::api;
using urt::json::Uuid;

namespace {

const std::string kUuid = "67e55044-10b1-426f-9247-bb680e5fe0c8";

std::string answerBody(const std::string &accountType, const std::string &id, const std::string &clientId = "AQID",
                       const std::string &peers = "", const std::string &token = "")
{
    std::string edges = peers.empty()
        ? R"([{"public_key":"Zmlyc3Q=","endpoint":{"v4":"192.0.2.1:2408","v6":"[2001:db8::1]:500"}},
             {"public_key":"c2Vjb25k","endpoint":{"v4":"192.0.2.2:1","v6":"[2001:db8::2]:1"}},
             {"public_key":"dGhpcmQ=","endpoint":{"v4":"192.0.2.3:1","v6":"[2001:db8::3]:1"}}])"
        : peers;
    std::string account = accountType == "team" ? R"({"account_type":"team","id":")" + kUuid + R"("})"
                                                : R"({"account_type":")" + accountType + R"(","id":")" + kUuid
            + R"(","license":"L"})";
    return R"({"result":{"id":")" + id + R"(","key":"cHVibGlj",)" + token + R"("account":)" + account
        + R"(,"config":{"client_id":")" + clientId + R"(","peers":)" + edges
        + R"(,"interface":{"addresses":{"v4":"172.16.0.2","v6":"fd01::2"}}}}})";
}

RuziRegistrationResponse response(const std::string &body)
{
    auto r = readRuziApiResponse(body);
    EXPECT_TRUE(r.ok()) << r.error().display();
    return r.ok() ? std::move(r).value() : RuziRegistrationResponse{};
}

struct BuildCase {
    const char *name;
    std::string body;
    std::optional<RuziConfigBuildError> error;
    RegistrationId id{};
};

class BuildRules : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildRules, BuildsOrRefuses)
{
    auto built = buildRuziConfig("cHJpdmF0ZQ==", response(GetParam().body));
    if (GetParam().error) {
        ASSERT_TRUE(std::holds_alternative<RuziConfigBuildError>(built));
        EXPECT_EQ(std::get<RuziConfigBuildError>(built), *GetParam().error);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<RuziConfig>(built));
    const RuziConfig &c = std::get<RuziConfig>(built);
    EXPECT_EQ(c.secret_config.registration_id, GetParam().id);
    EXPECT_EQ(c.client_config.registration_id, GetParam().id);
}

const Uuid kParsed = *Uuid::parse(kUuid);

INSTANTIATE_TEST_SUITE_P(
    Rules, BuildRules,
    testing::Values(
        BuildCase{"TeamDropsTwoCharacters", answerBody("team", "t." + kUuid), std::nullopt, RegistrationId::paired(kParsed)},
        BuildCase{"TeamDropsTwoBytesOfOneCharacter", answerBody("team", "\xc3\xa9" + kUuid), std::nullopt,
                  RegistrationId::paired(kParsed)},
        BuildCase{"TeamCutInsideCharacter", answerBody("team", "a\xc3\xa9" + kUuid.substr(1)),
                  RuziConfigBuildError::InvalidId},
        BuildCase{"TeamIdTooShort", answerBody("team", "t"), RuziConfigBuildError::InvalidId},
        BuildCase{"TeamWithoutPrefix", answerBody("team", kUuid), RuziConfigBuildError::InvalidId},
        BuildCase{"FreePlain", answerBody("free", kUuid), std::nullopt, RegistrationId::plain(kParsed)},
        BuildCase{"UnlimitedSimpleForm", answerBody("unlimited", "67e5504410b1426f9247bb680e5fe0c8"), std::nullopt,
                  RegistrationId::plain(kParsed)},
        BuildCase{"FreeWithPrefixFails", answerBody("free", "t." + kUuid), RuziConfigBuildError::InvalidId},
        BuildCase{"ClientIdTwoBytes", answerBody("free", kUuid, "AQI="), RuziConfigBuildError::InvalidClientId},
        BuildCase{"ClientIdFourBytes", answerBody("free", kUuid, "AQIDBA=="), RuziConfigBuildError::InvalidClientId},
        BuildCase{"ClientIdNotBase64", answerBody("free", kUuid, "AQ-D"), RuziConfigBuildError::InvalidClientId},
        BuildCase{"NoPeers", answerBody("free", kUuid, "AQID", "[]"), RuziConfigBuildError::NoPeers}),
    [](const testing::TestParamInfo<BuildCase> &info) { return std::string(info.param.name); });

TEST(BuildRuziConfig, TakesTheFirstEdgeWithoutPortsAndWritesTheReference)
{
    auto c = std::get<RuziConfig>(buildRuziConfig("cHJpdmF0ZQ==", response(answerBody("free", kUuid))));
    std::string text;
    writeRuziConfig(c, text);
    EXPECT_EQ(text, R"({"secret_config":{"registration_id":")" + kUuid
                  + R"(","api_token":"00000000-0000-0000-0000-000000000000","secret_key":"cHJpdmF0ZQ==","public_key":"cHVibGlj"},)"
                  + R"("client_config":{"own_public_key":"cHVibGlj","registration_id":")" + kUuid
                  + R"(","interface":{"v4":"172.16.0.2","v6":"fd01::2"},"endpoint":{"v4":"192.0.2.1","v6":"2001:db8::1"},)"
                  + R"("public_key":"Zmlyc3Q=","routing_id":[1,2,3]}})");
    for (const char *other : {"c2Vjb25k", "dGhpcmQ=", "192.0.2.2", "2001:db8::3"})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
    int status = -1;
    EXPECT_EQ(testsupport::runTool("jq -c .", text, &status), text + "\n");
    auto back = readRuziConfig(text);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), c);
}

TEST(BuildRuziConfig, KeepsTheTokenAndTheTeamFormThroughWriteAndRead)
{
    auto body = answerBody("team", "xy" + kUuid, "//8A", "", R"("token":"A3BB189E-8BF9-3888-9912-ACE4E6543002",)");
    auto c = std::get<RuziConfig>(buildRuziConfig("cHJpdmF0ZQ==", response(body)));
    EXPECT_EQ(c.secret_config.api_token.toString(), "a3bb189e-8bf9-3888-9912-ace4e6543002");
    EXPECT_EQ(c.client_config.routing_id, (std::array<std::uint8_t, 3>{255, 255, 0}));
    std::string text;
    writeRuziConfig(c, text);
    EXPECT_NE(text.find(R"("routing_id":[255,255,0])"), std::string::npos);
    auto back = readRuziConfig(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().client_config.registration_id.form, RegistrationId::Form::Paired);
    EXPECT_EQ(back.value(), c);
}

} // namespace
