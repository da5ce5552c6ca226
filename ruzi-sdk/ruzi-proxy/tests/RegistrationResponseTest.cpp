// The registration API's answers: the success envelope with its account and
// edges, and the error envelope.
#include "ruzi_proxy/api/RegistrationResponse.h"

#include <gtest/gtest.h>

using namespace ruzi_proxy::api;
using urt::json::Uuid;

namespace {

const std::string kAccountId = "0b8f7e44-1111-4c2b-9d6e-2a1c3b4d5e6f";

std::string account(const std::string &body = R"("account_type":"free","id":")" + kAccountId + R"(","license":"L")")
{
    return "{" + body + "}";
}

std::string answer(const std::string &accountJson = account(), const std::string &token = R"("token":null,)",
                   const std::string &peers = R"([{"public_key":"ZWRnZQ==","endpoint":{"v4":"192.0.2.1:2408","v6":"[2001:db8::1]:2408"}}])",
                   const std::string &extra = "")
{
    return R"({"result":{"id":"t.67e55044-10b1-426f-9247-bb680e5fe0c8","key":"cHVibGlj",)" + token
        + R"("account":)" + accountJson + R"(,"config":{"client_id":"AQID","interface":{"addresses":{"v4":"172.16.0.2","v6":"fd01::2"}},"peers":)"
        + peers + "}" + extra + "}}";
}

TEST(RegistrationAnswer, ReadsAllRecords)
{
    auto r = readRuziApiResponse(answer(account(), R"("token":"A3BB189E-8BF9-3888-9912-ACE4E6543002",)"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    const RuziRegistrationResponse &v = r.value();
    EXPECT_EQ(v.id, "t.67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(v.key, "cHVibGlj");
    ASSERT_TRUE(v.token);
    EXPECT_EQ(v.token->toString(), "a3bb189e-8bf9-3888-9912-ace4e6543002");
    EXPECT_EQ(v.account, (RuziAccount{RuziAccount::Free{*Uuid::parse(kAccountId), "L"}}));
    EXPECT_EQ(v.config.client_id, "AQID");
    ASSERT_EQ(v.config.peers.size(), 1u);
    EXPECT_EQ(v.config.peers[0].endpoint.v4.port, 2408);
    EXPECT_EQ(v.config.peers[0].endpoint.v6.address.toString(), "2001:db8::1");
    EXPECT_EQ(v.config.interface.addresses.v6.toString(), "fd01::2");
}

TEST(RegistrationAnswer, UnknownKeysAnywhereAreSkipped)
{
    std::string withExtras = R"({"meta":{"a":[1,2]},"result":{"x":null,"id":"t.67e55044-10b1-426f-9247-bb680e5fe0c8",
        "key":"cHVibGlj","account":{"id":")" + kAccountId + R"(","quota":5,"license":"L","account_type":"free","z":[]},
        "config":{"client_id":"AQID","more":{"b":true},"interface":{"addresses":{"v4":"172.16.0.2","v6":"fd01::2","w":1}},
        "peers":[{"public_key":"ZWRnZQ==","name":"edge","endpoint":{"v4":"192.0.2.1:2408","q":"r","v6":"[2001:db8::1]:2408"}}]}},"s":1})";
    auto a = readRuziApiResponse(withExtras);
    auto b = readRuziApiResponse(answer(account(), ""));
    ASSERT_TRUE(a.ok()) << a.error().display();
    ASSERT_TRUE(b.ok()) << b.error().display();
    EXPECT_EQ(a.value(), b.value());
}

TEST(RegistrationAnswer, ArrayFormReadsToTheSameRecords)
{
    std::string arrays = R"([["t.67e55044-10b1-426f-9247-bb680e5fe0c8","cHVibGlj",null,["free",")" + kAccountId
        + R"(","L"],["AQID",[["ZWRnZQ==",["192.0.2.1:2408","[2001:db8::1]:2408"]]],[["172.16.0.2","fd01::2"]]]]])";
    auto a = readRuziApiResponse(arrays);
    auto b = readRuziApiResponse(answer());
    ASSERT_TRUE(a.ok()) << a.error().display();
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.value(), b.value());
}

TEST(RegistrationAnswer, TokenAbsentOrNullIsNone)
{
    for (const std::string &token : {std::string(), std::string(R"("token":null,)")}) {
        auto r = readRuziApiResponse(answer(account(), token));
        ASSERT_TRUE(r.ok()) << r.error().display();
        EXPECT_FALSE(r.value().token);
    }
}

TEST(RegistrationAnswer, EmptyPeersRead)
{
    auto r = readRuziApiResponse(answer(account(), "", "[]"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(r.value().config.peers.empty());
}

struct AccountCase {
    const char *name;
    std::string account;
    std::string error; // empty: reads as `expected`
    RuziAccount expected{};
};

class AccountForms : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountForms, ReadOrFailWithExactError)
{
    auto r = readRuziApiResponse(answer(GetParam().account));
    if (GetParam().error.empty()) {
        ASSERT_TRUE(r.ok()) << r.error().display();
        EXPECT_EQ(r.value().account, GetParam().expected);
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), GetParam().error);
    }
}

const Uuid kUuid = *Uuid::parse(kAccountId);
const std::string kIdField = R"("id":")" + kAccountId + R"(")";

INSTANTIATE_TEST_SUITE_P(
    Rules, AccountForms,
    testing::Values(
        AccountCase{"TagFirst", account(R"("account_type":"free",)" + kIdField + R"(,"license":"L")"), "",
                    {RuziAccount::Free{kUuid, "L"}}},
        AccountCase{"TagLast", account(kIdField + R"(,"license":"L","account_type":"free")"), "",
                    {RuziAccount::Free{kUuid, "L"}}},
        AccountCase{"Limited",
                    account(kIdField + R"(,"license":"L","premium_data":18446744073709551615,"quota":0,"account_type":"limited")"),
                    "", {RuziAccount::Limited{kUuid, "L", 18446744073709551615ull, 0}}},
        AccountCase{"Unlimited", account(R"("account_type":"unlimited","license":"",)" + kIdField), "",
                    {RuziAccount::Unlimited{kUuid, ""}}},
        AccountCase{"TeamSkipsLicense", account(R"("account_type":"team","license":"L",)" + kIdField), "",
                    {RuziAccount::Team{kUuid}}},
        AccountCase{"ArrayForm", R"(["limited",")" + kAccountId + R"(","L",1,2])", "",
                    {RuziAccount::Limited{kUuid, "L", 1, 2}}},
        AccountCase{"UnknownTag", account(R"("account_type":"gold",)" + kIdField),
                    "unknown variant `gold`, expected one of `free`, `limited`, `unlimited`, `team`"},
        AccountCase{"TagCase", account(R"("account_type":"Free",)" + kIdField + R"(,"license":"L")"),
                    "unknown variant `Free`, expected one of `free`, `limited`, `unlimited`, `team`"},
        AccountCase{"TagNotText", account(R"("account_type":1,)" + kIdField),
                    "invalid type: integer `1`, expected variant identifier"},
        AccountCase{"AsText", R"("free")", "invalid type: string \"free\", expected internally tagged enum RuziAccount"},
        AccountCase{"NoTag", account(kIdField + R"(,"license":"L")"), "missing field `account_type`"},
        AccountCase{"TagTwice", account(R"("account_type":"free","account_type":"free",)" + kIdField),
                    "duplicate field `account_type`"},
        AccountCase{"LimitedWithoutQuota",
                    account(R"("account_type":"limited",)" + kIdField + R"(,"license":"L","premium_data":1)"),
                    "missing field `quota`"},
        AccountCase{"QuotaNegative",
                    account(R"("account_type":"limited",)" + kIdField + R"(,"license":"L","premium_data":1,"quota":-1)"),
                    "invalid value: integer `-1`, expected u64"},
        AccountCase{"IdTwice", account(R"("account_type":"team",)" + kIdField + "," + kIdField),
                    "duplicate field `id`"},
        AccountCase{"BadId", account(R"("account_type":"team","id":"nope")"),
                    "UUID parsing failed: invalid length: expected 32, 36 or 45 characters, found 4"},
        AccountCase{"ArrayEmpty", "[]", "invalid length 0, expected internally tagged enum RuziAccount"},
        AccountCase{"ArrayTooShort", R"(["free",")" + kAccountId + R"("])",
                    "invalid length 1, expected struct variant RuziAccount::Free with 2 elements"},
        AccountCase{"ArrayTooLong", R"(["free",")" + kAccountId + R"(","L",true])",
                    "invalid length 3, expected 2 elements in sequence"},
        AccountCase{"TeamArrayTooLong", R"(["team",")" + kAccountId + R"(","L"])",
                    "invalid length 2, expected 1 element in sequence"}),
    [](const testing::TestParamInfo<AccountCase> &info) { return std::string(info.param.name); });

struct AnswerFault {
    const char *name;
    std::string body;
    std::string error;
};

class AnswerFaults : public testing::TestWithParam<AnswerFault> {};

TEST_P(AnswerFaults, FailTheWholeRead)
{
    auto r = readRuziApiResponse(GetParam().body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), GetParam().error);
}


std::string edge(const std::string &v4, const std::string &v6)
{
    return R"([{"public_key":"k","endpoint":{"v4":")" + v4 + R"(","v6":")" + v6 + R"("}}])";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AnswerFaults,
    testing::Values(
        AnswerFault{"Token35", answer(account(), R"("token":"7e55044-10b1-426f-9247-bb680e5fe0c8",)"),
                    "UUID parsing failed: invalid length: expected 32, 36 or 45 characters, found 35"},
        AnswerFault{"TokenEmpty", answer(account(), R"("token":"",)"),
                    "UUID parsing failed: invalid length: expected 32, 36 or 45 characters, found 0"},
        AnswerFault{"V4WithoutPort", answer(account(), "", edge("192.0.2.1", "[::1]:1")),
                    "invalid IPv4 socket address syntax"},
        AnswerFault{"V6WithoutBrackets", answer(account(), "", edge("192.0.2.1:1", "::1:1")),
                    "invalid IPv6 socket address syntax"},
        AnswerFault{"PortTooLarge", answer(account(), "", edge("192.0.2.1:65536", "[::1]:1")),
                    "invalid IPv4 socket address syntax"},
        AnswerFault{"PeersNotArray", answer(account(), "", "{}"), "invalid type: map, expected a sequence"},
        AnswerFault{"ResultCase", R"({"Result":{}})", "missing field `result`"},
        AnswerFault{"MissingAccount",
                    R"({"result":{"id":"i","key":"k","config":{"client_id":"AQID","peers":[],"interface":{"addresses":{"v4":"1.2.3.4","v6":"::1"}}}}})",
                    "missing field `account`"},
        AnswerFault{"EnvelopeShortArray", "[]", "invalid length 0, expected struct RuziApiResponse with 1 element"},
        AnswerFault{"Trailing", answer() + ",", "trailing characters"}),
    [](const testing::TestParamInfo<AnswerFault> &info) { return std::string(info.param.name); });

TEST(ErrorEnvelope, ReadsMessagesAndTheirAbsence)
{
    auto r = readRuziApiErrorResponse(
        R"({"errors":[{"code":7,"message":"no \"access\""},{"code":18446744073709551615},{"code":0,"message":null}]})");
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r.value().size(), 3u);
    EXPECT_EQ(r.value()[0], (RuziApiErrorMessage{7, "no \"access\""}));
    EXPECT_EQ(r.value()[1], (RuziApiErrorMessage{18446744073709551615ull, std::nullopt}));
    EXPECT_EQ(r.value()[2], (RuziApiErrorMessage{0, std::nullopt}));

    auto empty = readRuziApiErrorResponse(R"({"errors":[]})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
}

TEST(ErrorEnvelope, FaultsFailWithExactError)
{
    const std::pair<const char *, const char *> table[] = {
        {R"({"errors":[{"message":"m"}]})", "missing field `code`"},
        {R"({"errors":[{"code":-3}]})", "invalid value: integer `-3`, expected u64"},
        {R"({"errors":[{"code":1.5}]})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"errors":[{"code":"7"}]})", "invalid type: string \"7\", expected u64"},
        {R"({"errors":[{"code":18446744073709551616}]})",
         "invalid type: floating point `18446744073709551616`, expected u64"},
        {R"({"errors":[{"code":1,"message":2}]})", "invalid type: integer `2`, expected a string"},
        {R"({})", "missing field `errors`"},
        {"<html>", "Invalid value"},
    };
    for (const auto &[body, message] : table) {
        auto r = readRuziApiErrorResponse(body);
        ASSERT_FALSE(r.ok()) << body;
        EXPECT_EQ(r.error().message(), message) << body;
    }
}

} // namespace
