// KeyPair and the DNS-over-HTTPS answer: reading, writing and the address
// list a resolver answer gives.
#include "RunTool.h"
#include "urt/json/KeyPair.h"
#include "urt/json/ResponseRecord.h"

#include <gtest/gtest.h>

using namespace urt::json;

namespace {

const KeyPair kPair{"mK6kO8bC4vQ9Lx0q7z1vJ2b3T4u5W6x7Y8z9A0b1C2c=", "wY3l9QfN8qgZ1k2j3h4g5f6d7s8a9p0o1i2u3y4t5r4="};

TEST(KeyPair, WritesCompactPrivateKeyFirstAndReadsBack)
{
    std::string text;
    writeKeyPair(text, kPair);
    EXPECT_EQ(text, R"({"priv_key":")" + kPair.priv_key + R"(","pub_key":")" + kPair.pub_key + R"("})");
    // jq re-serialises compactly in the text's own key order: nothing changes.
    int status = -1;
    EXPECT_EQ(testsupport::runTool("jq -c .", text, &status), text + "\n");
    EXPECT_EQ(status, 0);
    auto back = readKeyPair(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), kPair);
}

TEST(KeyPair, ReadsOtherOrderAndArrayFormToSameValue)
{
    auto swapped = readKeyPair(R"({"pub_key":")" + kPair.pub_key + R"(","priv_key":")" + kPair.priv_key + R"("})");
    auto array = readKeyPair(R"([")" + kPair.priv_key + R"(",")" + kPair.pub_key + R"("])");
    ASSERT_TRUE(swapped.ok() && array.ok());
    EXPECT_EQ(swapped.value(), kPair);
    EXPECT_EQ(array.value(), kPair);
}

TEST(ResponseRecord, ReadsResolverAnswerAndSkipsItsOtherMembers)
{
    const char *body = R"({"Status":0,"TC":false,"RD":true,"RA":true,"AD":false,"CD":false,
        "Question":[{"name":"example.com.","type":1}],
        "Answer":[{"name":"example.com.","type":5,"TTL":60,"data":"edge.example.net."},
                  {"name":"edge.example.net.","type":1,"TTL":60,"data":"192.0.2.7"},
                  {"name":"edge.example.net.","type":1,"TTL":60}]})";
    auto record = readResponseRecord(body);
    ASSERT_TRUE(record.ok()) << record.error().display();
    EXPECT_EQ(record.value().status, 0u);
    ASSERT_TRUE(record.value().answers);
    ASSERT_EQ(record.value().answers->size(), 3u);
    auto addresses = collect_answer_addresses(*record.value().answers);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(std::get<Ipv4Address>(addresses[0]).toString(), "192.0.2.7");
}

TEST(ResponseRecord, AnswerAbsentOrNullHasNoValue)
{
    for (const char *body : {R"({"Status":3})", R"({"Status":0,"Answer":null})", R"([0,null])"}) {
        auto record = readResponseRecord(body);
        ASSERT_TRUE(record.ok()) << body;
        EXPECT_FALSE(record.value().answers) << body;
    }
}

TEST(ResponseRecord, FaultsFailTheRead)
{
    const std::pair<const char *, const char *> table[] = {
        {R"({"status":0,"answer":[]})", "missing field `Status`"},
        {R"({"Status":0,"Answer":{}})", "invalid type: map, expected a sequence"},
        {R"({"Status":0,"Answer":[{"data":5}]})", "invalid type: integer `5`, expected a string"},
        {R"({"Status":0,"Answer":[null]})", "invalid type: null, expected struct Answer"},
        {R"({"Status":0,"Status":0})", "duplicate field `Status`"},
    };
    for (const auto &[body, message] : table) {
        auto record = readResponseRecord(body);
        ASSERT_FALSE(record.ok()) << body;
        EXPECT_EQ(record.error().message(), message) << body;
        EXPECT_FALSE(record.error().isEof());
    }
}

TEST(ResponseRecord, TruncatedBodyIsAnEarlyEnd)
{
    auto record = readResponseRecord(R"({"Status":0,"Answer":[{"data":"1.2.)");
    ASSERT_FALSE(record.ok());
    EXPECT_TRUE(record.error().isEof());
}

TEST(AnswerAddresses, ResolverErrorsAndMissingAnswersFailTheQuery)
{
    const std::pair<const char *, int> table[] = {
        // body, addresses (-1: the query fails)
        {R"({"Status":3,"Answer":[{"data":"192.0.2.1"}]})", -1},
        {R"({"Status":0})", -1},
        {R"({"Status":0,"Answer":null})", -1},
        {R"({"Status":0,"Answer":[]})", 0},
        {R"({"Status":0,"Answer":[{"data":"a.example."},{"data":"192.0.2.1"},{}]})", 1},
    };
    for (const auto &[body, count] : table) {
        auto record = readResponseRecord(body);
        ASSERT_TRUE(record.ok()) << body;
        auto addresses = answerAddresses(record.value());
        if (count < 0)
            EXPECT_FALSE(addresses) << body;
        else
            EXPECT_EQ(addresses ? static_cast<int>(addresses->size()) : -1, count) << body;
    }
    EXPECT_STREQ(kDnsResponseError, "DNS response error.");
}

TEST(CollectAnswerAddresses, KeepsAnswerOrderAndBothFamilies)
{
    std::vector<Answer> answers = {{"2001:db8::5"}, {std::nullopt}, {"not an address"}, {"198.51.100.1"},
                                   {"[2001:db8::6]"}, {"::ffff:192.0.2.1"}};
    auto addresses = collect_answer_addresses(answers);
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(std::get<Ipv6Address>(addresses[0]).toString(), "2001:db8::5");
    EXPECT_EQ(std::get<Ipv4Address>(addresses[1]).toString(), "198.51.100.1");
    EXPECT_EQ(std::get<Ipv6Address>(addresses[2]).toString(), "::ffff:192.0.2.1");
    EXPECT_TRUE(collect_answer_addresses({}).empty());
}

} // namespace
