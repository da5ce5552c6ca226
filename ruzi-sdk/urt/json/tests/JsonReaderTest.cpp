// The reading rules every record of the SDK shares, shown on the two small
// records of this library. Each case names the exact error of its fault.
#include "urt/json/KeyPair.h"
#include "urt/json/ResponseRecord.h"

#include <gtest/gtest.h>

#include <string>

using urt::json::JsonError;
using urt::json::KeyPair;
using urt::json::readKeyPair;
using urt::json::readResponseRecord;

namespace {

std::string nested(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

struct KeyPairCase {
    const char *name;
    std::string text;
    std::string error; // empty: reads to {"a", "b"}
    JsonError::Category category = JsonError::Category::Data;
};

class KeyPairRules : public testing::TestWithParam<KeyPairCase> {};

TEST_P(KeyPairRules, ReadsOrFailsWithExactError)
{
    const KeyPairCase &c = GetParam();
    auto result = readKeyPair(c.text);
    if (c.error.empty()) {
        ASSERT_TRUE(result.ok()) << result.error().display();
        EXPECT_EQ(result.value(), (KeyPair{"a", "b"}));
        return;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(result.error().category(), c.category);
}

using C = JsonError::Category;
const std::string kWs = " \t\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, KeyPairRules,
    testing::Values(
        KeyPairCase{"Plain", R"({"priv_key":"a","pub_key":"b"})", ""},
        KeyPairCase{"OtherOrder", R"({"pub_key":"b","priv_key":"a"})", ""},
        KeyPairCase{"WhitespaceEverywhere", kWs + "{" + kWs + R"("priv_key")" + kWs + ":" + kWs + R"("a")" + kWs + ","
                                                + kWs + R"("pub_key":"b")" + kWs + "}" + kWs,
                    ""},
        KeyPairCase{"UnknownKeysSkipped",
                    R"({"x":{"y":[1,2,{"z":null}]},"priv_key":"a","w":[true,false],"pub_key":"b","v":-1.5e9})", ""},
        KeyPairCase{"UnknownKeyRepeatedIsSkipped", R"({"x":1,"x":2,"priv_key":"a","pub_key":"b"})", ""},
        KeyPairCase{"ArrayForm", R"(["a","b"])", ""},
        KeyPairCase{"LongestTextAllowed",
                    R"({"priv_key":"a","pub_key":"b"})" + std::string((4u << 20) - 30, ' '), ""},
        KeyPairCase{"LongerTextRefusedUnread",
                    R"({"priv_key":"a","pub_key":"b"})" + std::string((4u << 20) - 29, ' '),
                    "input longer than 4194304 bytes", C::Syntax},
        KeyPairCase{"DeepestNestingAllowed", R"({"x":)" + nested(126) + R"(,"priv_key":"a","pub_key":"b"})", ""},
        KeyPairCase{"TooDeep", R"({"x":)" + nested(127) + R"(,"priv_key":"a","pub_key":"b"})",
                    "recursion limit exceeded", C::Syntax},
        KeyPairCase{"MalformedUnknownValue", R"({"x":[1,,2],"priv_key":"a","pub_key":"b"})", "Invalid value",
                    C::Syntax},
        KeyPairCase{"DuplicateKnownKey", R"({"priv_key":"a","pub_key":"b","priv_key":"c"})",
                    "duplicate field `priv_key`"},
        KeyPairCase{"MissingKey", R"({"priv_key":"a"})", "missing field `pub_key`"},
        KeyPairCase{"KeysCompareWithCase", R"({"Priv_key":"a","pub_key":"b"})", "missing field `priv_key`"},
        KeyPairCase{"NullIsNotText", R"({"priv_key":null,"pub_key":"b"})", "invalid type: null, expected a string"},
        KeyPairCase{"NumberIsNotText", R"({"priv_key":7,"pub_key":"b"})",
                    "invalid type: integer `7`, expected a string"},
        KeyPairCase{"RecordAsText", R"("ab")", "invalid type: string \"ab\", expected struct KeyPair"},
        KeyPairCase{"RecordAsNull", "null", "invalid type: null, expected struct KeyPair"},
        KeyPairCase{"RecordAsBoolean", "true", "invalid type: boolean `true`, expected struct KeyPair"},
        KeyPairCase{"ArrayTooShort", R"(["a"])", "invalid length 1, expected struct KeyPair with 2 elements"},
        KeyPairCase{"ArrayTooLong", R"(["a","b","c"])", "trailing characters"},
        KeyPairCase{"TrailingCharacter", R"({"priv_key":"a","pub_key":"b"} x)", "trailing characters", C::Syntax},
        KeyPairCase{"SecondValue", R"({"priv_key":"a","pub_key":"b"}{})", "trailing characters", C::Syntax},
        KeyPairCase{"TrailingNul", std::string(R"({"priv_key":"a","pub_key":"b"})") + '\0', "trailing characters",
                    C::Syntax},
        KeyPairCase{"TrailingComma", R"({"priv_key":"a","pub_key":"b",})", "Missing a name for object member",
                    C::Syntax},
        KeyPairCase{"Empty", "", "The document is empty", C::Eof},
        KeyPairCase{"OnlyWhitespace", "  \n", "The document is empty", C::Eof},
        KeyPairCase{"EndsInString", R"({"priv_key":"a)", "Missing a closing quotation mark in string", C::Eof},
        KeyPairCase{"EndsAfterComma", R"({"priv_key":"a",)", "Missing a name for object member", C::Eof},
        KeyPairCase{"InvalidUtf8", "{\"priv_key\":\"\xff\",\"pub_key\":\"b\"}", "Invalid encoding in string",
                    C::Syntax},
        KeyPairCase{"LoneLowSurrogate", R"({"priv_key":"\udc00","pub_key":"b"})", "lone surrogate in string escape",
                    C::Syntax},
        KeyPairCase{"LoneHighSurrogate", R"({"priv_key":"\ud800","pub_key":"b"})",
                    "The surrogate pair in string is invalid", C::Syntax},
        KeyPairCase{"Comment", R"({"priv_key":"a",/*c*/"pub_key":"b"})", "Missing a name for object member",
                    C::Syntax},
        // The first fault in text order wins: a type fault before a syntax fault.
        KeyPairCase{"EarlierFaultWins", R"({"priv_key":1,"pub_key":"b",,})",
                    "invalid type: integer `1`, expected a string"}),
    [](const testing::TestParamInfo<KeyPairCase> &info) { return std::string(info.param.name); });

TEST(JsonReader, DecodesEscapes)
{
    auto result = readKeyPair(R"({"priv_key":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00","pub_key":"é"})");
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(result.value().priv_key, std::string("\"\\/\b\f\n\r\t") + '\0' + "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(result.value().pub_key, "\xc3\xa9");
}

TEST(JsonReader, ErrorsCarryLineAndColumn)
{
    auto result = readKeyPair("{\n  \"priv_key\": \"a\",\n  \"pub_key\": 12\n}");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().line(), 3u);
    EXPECT_EQ(result.error().column(), 15u);
    EXPECT_EQ(result.error().display(), "invalid type: integer `12`, expected a string at line 3 column 15");
    EXPECT_EQ(result.error().describe(),
              "Error(\"invalid type: integer `12`, expected a string\", line: 3, column: 15)");
}

struct NumberCase {
    const char *name;
    std::string status; // the literal written as "Status"
    std::string error;  // empty: reads
    std::uint32_t value = 0;
};

class UnsignedRules : public testing::TestWithParam<NumberCase> {};

TEST_P(UnsignedRules, IntegersAreExact)
{
    const NumberCase &c = GetParam();
    auto result = readResponseRecord(R"({"Status":)" + c.status + "}");
    if (c.error.empty()) {
        ASSERT_TRUE(result.ok()) << result.error().display();
        EXPECT_EQ(result.value().status, c.value);
        return;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UnsignedRules,
    testing::Values(NumberCase{"Zero", "0", "", 0}, NumberCase{"Max", "4294967295", "", 4294967295u},
                    NumberCase{"AboveMax", "4294967296", "invalid value: integer `4294967296`, expected u32"},
                    NumberCase{"Negative", "-1", "invalid value: integer `-1`, expected u32"},
                    NumberCase{"NegativeZero", "-0", "", 0},
                    NumberCase{"Fraction", "1.0", "invalid type: floating point `1.0`, expected u32"},
                    NumberCase{"Exponent", "1e0", "invalid type: floating point `1e0`, expected u32"},
                    NumberCase{"BeyondSixtyFourBits", "18446744073709551616",
                               "invalid type: floating point `18446744073709551616`, expected u32"},
                    NumberCase{"Text", R"("0")", "invalid type: string \"0\", expected u32"},
                    NumberCase{"LeadingZero", "01", "Missing a comma or '}' after an object member"},
                    NumberCase{"Null", "null", "invalid type: null, expected u32"}),
    [](const testing::TestParamInfo<NumberCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

using urt::json::JsonReader;
using urt::json::ReadFailure;
using urt::json::TokenKind;

std::string longArray(std::size_t elements, const std::string &first, const std::string &tail)
{
    std::string text = "[" + first;
    for (std::size_t i = 0; i < elements; ++i)
        text += ",\"filler\"";
    return text + tail;
}

std::string faultOf(std::string_view text)
{
    JsonReader reader(text);
    try {
        reader.skipValue();
        reader.finish();
    } catch (const ReadFailure &failure) {
        return failure.error.message();
    }
    return {};
}

// A reader meets the tokens as it reads: a type fault at the start of a
// long text costs only the first tokens, and faults far into a text still
// come out in text order with the same wording.
TEST(JsonReader, MakesTokensOnlyAsFarAsItReads)
{
    const std::string big = longArray(200000, "1", "]");
    JsonReader early(big);
    EXPECT_EQ(early.next().kind, TokenKind::StartArray);
    EXPECT_THROW(early.readString(), ReadFailure);
    EXPECT_LT(early.tokensMade(), 1000u);

    JsonReader whole(big);
    whole.skipValue();
    whole.finish();
    EXPECT_EQ(whole.tokensMade(), 200000u + 4);  // [, 1, the fillers, ], end

    struct {
        const char *name;
        std::string shortText, longText;
    } faults[] = {
        {"syntax", "[1,]", longArray(5000, "1", ",]")},
        {"lone surrogate", R"(["\ud800"])", longArray(5000, "1", R"(,"\ud800"])")},
        {"trailing", "[1] x", longArray(5000, "1", "] x")},
        {"depth", std::string(128, '['), longArray(5000, "1", "," + std::string(127, '['))},
        {"end of text", "[1,", longArray(5000, "1", ",")},
    };
    for (const auto &f : faults) {
        std::string expected = faultOf(f.shortText);
        EXPECT_FALSE(expected.empty()) << f.name;
        EXPECT_EQ(faultOf(f.longText), expected) << f.name;
    }
}

}  // namespace
