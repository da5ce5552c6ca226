// Failure texts of a registration and the reading of its answers.
#include "ruzi_proxy/api/RegistrationRequest.h"
#include "ruzi_proxy/api/RuziApiError.h"

#include <gtest/gtest.h>

using namespace ruzi_proxy::api;

namespace {

struct TextCase {
    const char *name;
    RuziApiError error;
    std::string text;
};

class FailureTexts : public testing::TestWithParam<TextCase> {};

TEST_P(FailureTexts, AreExact)
{
    EXPECT_EQ(formatRuziApiError(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureTexts,
    testing::Values(
        TextCase{"TimedOut", {RuziApiError::TimedOut{}}, "TimedOut"},
        TextCase{"InvalidResponse", {RuziApiError::InvalidResponse{}}, "InvalidResponse"},
        TextCase{"HttpWithMessage", {RuziApiError::HttpError{403, RuziApiErrorMessage{7, "say \"no\"\\\n"}}},
                 R"(HttpError(403, Some(RuziApiErrorMessage { code: 7, message: Some("say \"no\"\\\n") })))"},
        TextCase{"HttpMessageWithoutText", {RuziApiError::HttpError{404, RuziApiErrorMessage{12, std::nullopt}}},
                 "HttpError(404, Some(RuziApiErrorMessage { code: 12, message: None }))"},
        TextCase{"HttpNone", {RuziApiError::HttpError{500, std::nullopt}}, "HttpError(500, None)"},
        TextCase{"Json", {RuziApiError::JsonError{urt::json::JsonError("missing field `result`", 1, 12, {})}},
                 "JsonError(Error(\"missing field `result`\", line: 1, column: 12))"},
        TextCase{"Os", {RuziApiError::OsError{urt::IoError::os(10061)}},
                 "OsError(Os { code: 10061, kind: ConnectionRefused })"},
        TextCase{"OsUnnamedCode", {RuziApiError::OsError{urt::IoError::os(10054)}},
                 "OsError(Os { code: 10054, kind: Other })"},
        TextCase{"WithMessage",
                 {RuziApiError::OsError{urt::IoError::withMessage(urt::IoError::Kind::UnexpectedEof,
                                                                   "EOF reached when reading TLS data")}},
                 "OsError(Custom { kind: UnexpectedEof, error: \"EOF reached when reading TLS data\" })"},
        TextCase{"KindOnly", {RuziApiError::OsError{urt::IoError::ofKind(urt::IoError::Kind::WouldBlock)}},
                 "OsError(Kind(WouldBlock))"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

const std::string kAnswer =
    R"({"result":{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","key":"cHVibGlj","account":{"account_type":"free",
    "id":"67e55044-10b1-426f-9247-bb680e5fe0c8","license":"L"},"config":{"client_id":"AQID","peers":[],
    "interface":{"addresses":{"v4":"1.2.3.4","v6":"::1"}}}}})";

struct AnswerCase {
    const char *name;
    std::uint16_t status;
    std::string body;
    std::string text; // empty: a registration response
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, GiveResponseOrFailureText)
{
    auto outcome = interpretRegistrationAnswer(GetParam().status, GetParam().body, "cHVibGlj");
    if (GetParam().text.empty()) {
        ASSERT_TRUE(std::holds_alternative<RuziRegistrationResponse>(outcome));
        EXPECT_EQ(std::get<RuziRegistrationResponse>(outcome).key, "cHVibGlj");
        return;
    }
    ASSERT_TRUE(std::holds_alternative<RuziApiError>(outcome));
    EXPECT_EQ(formatRuziApiError(std::get<RuziApiError>(outcome)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Answers,
    testing::Values(
        AnswerCase{"Success", 200, kAnswer, ""}, AnswerCase{"Created", 201, kAnswer, ""},
        AnswerCase{"OtherKey", 200, std::string(kAnswer).replace(kAnswer.find("cHVibGlj"), 8, "b3RoZXI="),
                   "InvalidResponse"},
        AnswerCase{"KeyDiffersInCase", 200, std::string(kAnswer).replace(kAnswer.find("cHVibGlj"), 8, "CHVIBGLJ"),
                   "InvalidResponse"},
        AnswerCase{"SuccessNotJson", 200, "ok", "JsonError(Error(\"Invalid value\", line: 1, column: 1))"},
        AnswerCase{"TwoErrorsFirstKept", 403,
                   R"({"errors":[{"code":1003,"message":"Invalid \"key\""},{"code":2,"message":"second"}]})",
                   R"(HttpError(403, Some(RuziApiErrorMessage { code: 1003, message: Some("Invalid \"key\"") })))"},
        AnswerCase{"EmptyErrors", 400, R"({"errors":[]})", "HttpError(400, None)"},
        AnswerCase{"BodyNotJson", 500, "<html>oops</html>", "HttpError(500, None)"},
        AnswerCase{"CodeNegative", 409, R"({"errors":[{"code":-1,"message":"m"}]})", "HttpError(409, None)"},
        AnswerCase{"NoMessage", 429, R"({"errors":[{"code":9}]})",
                   "HttpError(429, Some(RuziApiErrorMessage { code: 9, message: None }))"},
        AnswerCase{"Status199", 199, kAnswer, "HttpError(199, None)"},
        AnswerCase{"Status300", 300, kAnswer, "HttpError(300, None)"}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST(RegistrationRequest, WritesOnlyWhatIsSetInOrder)
{
    std::string body;
    writeRegistrationRequest({"vaveza", std::nullopt, std::nullopt, "cHVi/2=", std::nullopt, std::nullopt}, body);
    EXPECT_EQ(body, R"({"type":"vaveza","key":"cHVi/2="})");

    std::string full;
    writeRegistrationRequest({"t", "m\x1f", "", "k", urt::json::Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8"),
                              "10.0"},
                             full);
    EXPECT_EQ(full, R"({"type":"t","model":"m\u001f","name":"","key":"k",)"
                    R"("gateway_device_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","os_version":"10.0"})");
}

} // namespace
