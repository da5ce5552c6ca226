// The value forms of the records: UUID text, addresses, base64. Parsing is
// table-driven; formatting is also checked against Python's own modules.
#include "RunTool.h"
#include "urt/json/Base64.h"
#include "urt/json/IpAddress.h"
#include "urt/json/Uuid.h"

#include <gtest/gtest.h>

#include <random>

using namespace urt::json;

namespace {

const std::string kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

struct UuidCase {
    const char *name;
    std::string text;
    std::string why; // empty: parses to kCanonical
};

class UuidForms : public testing::TestWithParam<UuidCase> {};

TEST_P(UuidForms, ParsesOrExplains)
{
    std::string why;
    auto uuid = Uuid::parse(GetParam().text, &why);
    if (GetParam().why.empty()) {
        ASSERT_TRUE(uuid) << why;
        EXPECT_EQ(uuid->toString(), kCanonical);
    } else {
        EXPECT_FALSE(uuid);
        EXPECT_EQ(why, GetParam().why);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UuidForms,
    testing::Values(
        UuidCase{"Hyphenated", kCanonical, ""}, UuidCase{"Capitals", "67E55044-10B1-426F-9247-BB680E5FE0C8", ""},
        UuidCase{"Simple", "67e5504410b1426f9247bb680e5fe0c8", ""},
        UuidCase{"Urn", "urn:uuid:" + kCanonical, ""},
        UuidCase{"Length35", kCanonical.substr(1), "invalid length: expected 32, 36 or 45 characters, found 35"},
        UuidCase{"Empty", "", "invalid length: expected 32, 36 or 45 characters, found 0"},
        UuidCase{"Braced", "{" + kCanonical + "}", "invalid length: expected 32, 36 or 45 characters, found 38"},
        UuidCase{"BadDigit", "67e5504g-10b1-426f-9247-bb680e5fe0c8",
                 "invalid character: expected [0-9a-fA-F], found `g` at 8"},
        UuidCase{"MisplacedHyphen", "67e55044-10b14-26f-9247-bb680e5fe0c8",
                 "invalid character: expected `-`, found `4` at 14"},
        UuidCase{"UrnPrefixWrong", "urn:uuxd:" + kCanonical,
                 "invalid prefix: expected `urn:uuid:` before a 45-character UUID"},
        UuidCase{"UrnWithSimple", "urn:uuid:67e5504410b1426f9247bb680e5fe0c8xxxx",
                 "invalid character: expected `-`, found `1` at 18"}),
    [](const testing::TestParamInfo<UuidCase> &info) { return std::string(info.param.name); });

TEST(Uuid, NilIsAllZeros)
{
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(Uuid::parse(kCanonical)->isNil());
}

struct AddressCase {
    const char *text;
    bool v4;
    bool v6;
};

class AddressForms : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressForms, AcceptsOnlyTheBareAddress)
{
    EXPECT_EQ(Ipv4Address::parse(GetParam().text).has_value(), GetParam().v4);
    EXPECT_EQ(Ipv6Address::parse(GetParam().text).has_value(), GetParam().v6);
}

INSTANTIATE_TEST_SUITE_P(Forms, AddressForms,
                         testing::Values(AddressCase{"192.0.2.1", true, false}, AddressCase{"0.0.0.0", true, false},
                                         AddressCase{"255.255.255.255", true, false},
                                         AddressCase{"256.0.0.1", false, false}, AddressCase{"1.2.3", false, false},
                                         AddressCase{"1.2.3.4.5", false, false},
                                         AddressCase{"01.2.3.4", false, false},
                                         AddressCase{"1.2.3.4:80", false, false},
                                         AddressCase{"1.2.3.4/24", false, false},
                                         AddressCase{" 1.2.3.4", false, false}, AddressCase{"", false, false},
                                         AddressCase{"::", false, true}, AddressCase{"::1", false, true},
                                         AddressCase{"2001:db8::1", false, true},
                                         AddressCase{"2001:DB8:0:0:0:0:0:1", false, true},
                                         AddressCase{"::ffff:192.0.2.1", false, true},
                                         AddressCase{"[::1]", false, false}, AddressCase{"::1%1", false, false},
                                         AddressCase{"1::2::3", false, false},
                                         AddressCase{"12345::", false, false}));

struct SocketCase {
    const char *text;
    bool valid;
    std::uint16_t port;
};

class SocketV4Forms : public testing::TestWithParam<SocketCase> {};
class SocketV6Forms : public testing::TestWithParam<SocketCase> {};

TEST_P(SocketV4Forms, NeedAddressAndPort)
{
    auto a = SocketAddressV4::parse(GetParam().text);
    ASSERT_EQ(a.has_value(), GetParam().valid);
    if (a) {
        EXPECT_EQ(a->port, GetParam().port);
    }
}

TEST_P(SocketV6Forms, NeedBracketsAndPort)
{
    auto a = SocketAddressV6::parse(GetParam().text);
    ASSERT_EQ(a.has_value(), GetParam().valid);
    if (a) {
        EXPECT_EQ(a->port, GetParam().port);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SocketV4Forms,
                         testing::Values(SocketCase{"192.0.2.1:2408", true, 2408}, SocketCase{"1.2.3.4:0", true, 0},
                                         SocketCase{"1.2.3.4:65535", true, 65535},
                                         SocketCase{"1.2.3.4:65536", false, 0}, SocketCase{"1.2.3.4", false, 0},
                                         SocketCase{"1.2.3.4:", false, 0}, SocketCase{"1.2.3.4:-1", false, 0},
                                         SocketCase{"1.2.3.4:+1", false, 0}, SocketCase{"[1.2.3.4]:1", false, 0}));

INSTANTIATE_TEST_SUITE_P(Forms, SocketV6Forms,
                         testing::Values(SocketCase{"[2001:db8::1]:500", true, 500}, SocketCase{"[::]:0", true, 0},
                                         SocketCase{"[::1]:65535", true, 65535}, SocketCase{"[::1]:65536", false, 0},
                                         SocketCase{"2001:db8::1:500", false, 0}, SocketCase{"[::1]", false, 0},
                                         SocketCase{"[::1]:", false, 0}, SocketCase{"[1.2.3.4]:1", false, 0}));

TEST(Ipv6Text, FollowsRfc5952)
{
    const std::pair<const char *, const char *> table[] = {
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},          // the longest run shortens
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},    // the first of equal runs
        {"0:0:0:0:0:0:0:0", "::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"1:0:0:0:0:0:0:0", "1::"},
        {"::ffff:c000:0201", "::ffff:192.0.2.1"},
        {"::c000:201", "::c000:201"},
    };
    for (const auto &[in, out] : table)
        EXPECT_EQ(Ipv6Address::parse(in)->toString(), out) << in;
}

TEST(Ipv6Text, AgreesWithPythonIpaddress)
{
    // Random addresses with many zero groups, so every compression case shows.
    std::mt19937 rng(1234);
    std::string input, expected;
    for (int i = 0; i < 400; ++i) {
        Ipv6Address a;
        for (std::size_t g = 0; g < 8; ++g) {
            unsigned v = rng() % 3 == 0 ? static_cast<unsigned>(rng() & 0xffff) : 0;
            a.octets[2 * g] = static_cast<std::uint8_t>(v >> 8);
            a.octets[2 * g + 1] = static_cast<std::uint8_t>(v);
        }
        std::string text = a.toString();
        if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos)
            continue; // Python 3.11 prints mapped addresses in hex; the table covers them
        for (std::uint8_t b : a.octets)
            input += "0123456789abcdef"[b >> 4], input += "0123456789abcdef"[b & 15];
        input += '\n';
        expected += text + '\n';
    }
    std::string script = "import sys, ipaddress\n"
                         "for line in sys.stdin:\n"
                         "    print(ipaddress.IPv6Address(bytes.fromhex(line.strip())))\n";
    int status = -1;
    std::string got = testsupport::runTool(testsupport::python3() + " -c " + testsupport::shellQuote(script), input,
                                           &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(got, expected);
}

TEST(Base64, EncodesRfc4648Vectors)
{
    const std::pair<const char *, const char *> table[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[raw, text] : table) {
        std::string s(raw);
        EXPECT_EQ(Base64::encode(reinterpret_cast<const std::uint8_t *>(s.data()), s.size()), text);
        auto back = Base64::decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::string(back->begin(), back->end()), s);
    }
}

TEST(Base64, DecodeIsStrict)
{
    for (const char *bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v\n", "Zm 9v", "Zm9-", "Zg==Zg==", "AQID="})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    EXPECT_EQ(Base64::decode("AQID"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Base64, AgreesWithPython)
{
    std::mt19937 rng(99);
    std::string input, expected;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint8_t> bytes(rng() % 40);
        for (auto &b : bytes)
            b = static_cast<std::uint8_t>(rng());
        for (std::uint8_t b : bytes)
            input += "0123456789abcdef"[b >> 4], input += "0123456789abcdef"[b & 15];
        input += '\n';
        expected += Base64::encode(bytes.data(), bytes.size()) + '\n';
    }
    std::string script = "import sys, base64\n"
                         "for line in sys.stdin:\n"
                         "    print(base64.b64encode(bytes.fromhex(line.strip())).decode())\n";
    int status = -1;
    EXPECT_EQ(testsupport::runTool(testsupport::python3() + " -c " + testsupport::shellQuote(script), input, &status),
              expected);
    EXPECT_EQ(status, 0);
}

} // namespace
