/*
 * Tests the CoreFoundation functions through their public interface: text and number conversion,
 * ownership in arrays and dictionaries, equality by content, data growth and aborts on misuse. The
 * shared fixture compares the count of live objects before and after a test, so each test has to
 * release what it creates. Text and number conversions are driven by tables, whose suites inherit
 * the same fixture, while the other tests build their objects by hand and check reference counts
 * or contents directly.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test must leave the live-object count where it found it.
class CoreFoundationTest : public ::testing::Test
{
protected:
    // The check is on the difference, not on zero, so objects that were alive before the test do
    // no harm. A failed ASSERT returns before the releases, so it can bring a second failure from
    // TearDown.
    void SetUp() override { m_live = ZCFGetLiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(ZCFGetLiveObjectCount(), m_live); }

private:
    long m_live = 0;
};

std::string utf8Of(CFStringRef s)
{
    CFDataRef bytes = CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 0);
    if (!bytes)
        return "<none>";
    // Copied before the release, because the byte pointer belongs to the data object.
    std::string out(reinterpret_cast<const char *>(CFDataGetBytePtr(bytes)), size_t(CFDataGetLength(bytes)));
    CFRelease(bytes);
    return out;
}

// utf16Length is checked for valid cases only. The bytes are passed as a C string, so a case
// cannot contain a zero byte.
struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
    CFIndex utf16Length;
};

class Utf8Decode : public CoreFoundationTest, public ::testing::WithParamInterface<Utf8Case>
{
};

TEST_P(Utf8Decode, acceptsOnlyWellFormedText)
{
    const Utf8Case &c = GetParam();
    CFStringRef s = CFStringCreateWithCString(nullptr, c.bytes.c_str(), kCFStringEncodingUTF8);
    ASSERT_EQ(s != nullptr, c.valid);
    if (!s)
        return;
    EXPECT_EQ(CFStringGetLength(s), c.utf16Length);
    // Well-formed UTF-8 has just one spelling for each text, so encoding again must give the very
    // same bytes.
    EXPECT_EQ(utf8Of(s), c.bytes);
    CFRelease(s);
}

// Each invalid case meets a different check in the decoder. ED A0 80 would decode to the surrogate
// 0xD800 and F4 90 80 80 to 0x110000, one past the limit; "truncated" lacks its third byte. In
// "two_byte", six bytes become four units. Names use only letters, digits and underscores, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(Utf8Case{"ascii", "hello", true, 5}, Utf8Case{"empty", "", true, 0},
                      Utf8Case{"two_byte", "gr\xC3\xBC\xC3\x9F", true, 4},
                      Utf8Case{"astral_is_a_pair", "\xF0\x9F\x98\x80", true, 2},
                      Utf8Case{"overlong_slash", "\xC0\xAF", false, 0},
                      Utf8Case{"encoded_surrogate", "\xED\xA0\x80", false, 0},
                      Utf8Case{"truncated", "ab\xE2\x82", false, 0},
                      Utf8Case{"past_max", "\xF4\x90\x80\x80", false, 0},
                      Utf8Case{"stray_continuation", "\x80", false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoreFoundationTest, unicodeRepresentationStartsWithByteOrderMark)
{
    const UniChar chars[] = {0x0041, 0xD83D, 0xDE00};
    CFStringRef s = CFStringCreateWithCharacters(nullptr, chars, 3);
    CFDataRef rep = CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUnicode, 0);
    // One mark and three units make four units of two bytes. The surrogate pair is copied as it
    // stands.
    ASSERT_EQ(CFDataGetLength(rep), 8);
    UniChar units[4];
    std::memcpy(units, CFDataGetBytePtr(rep), 8);
    EXPECT_EQ(units[0], 0xFEFF);
    EXPECT_EQ(0, std::memcmp(units + 1, chars, 6));
    // The external flag makes the decoder strip the mark; without it the result would have four
    // units and differ from s.
    CFStringRef back = CFStringCreateWithBytes(nullptr, CFDataGetBytePtr(rep), 8, kCFStringEncodingUnicode, true);
    EXPECT_TRUE(CFEqual(back, s));
    CFRelease(back);
    CFRelease(rep);
    CFRelease(s);
}

TEST_F(CoreFoundationTest, loneSurrogateNeedsLossByteForUtf8)
{
    // 0xD800 is followed by an ordinary letter, so it has no low half to pair with.
    const UniChar lone[] = {0x0061, 0xD800, 0x0062};
    CFStringRef s = CFStringCreateWithCharacters(nullptr, lone, 3);
    EXPECT_EQ(CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 0), nullptr);
    CFDataRef lossy = CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 'X');
    ASSERT_NE(lossy, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(lossy)), 3), "aXb");
    char buffer[8];
    // The buffer is large enough. The call fails because CFStringGetCString converts without a
    // loss byte.
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    CFRelease(lossy);
    CFRelease(s);
}

TEST_F(CoreFoundationTest, getCStringNeedsRoomForTerminator)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
    char buffer[4];
    // Three bytes hold the letters but not the terminating zero, so only a size of four succeeds.
    EXPECT_FALSE(CFStringGetCString(s, buffer, 3, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetCString(s, buffer, 4, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "abc");
    CFRelease(s);
}

// exact is the result CFNumberGetValue must return; expected is the value it must store, even when
// exact is false.
struct NumberCase {
    const char *name;
    CFNumberType createAs;
    int64_t value;
    CFNumberType readAs;
    int64_t expected;
    bool exact;
};

class NumberConversion : public CoreFoundationTest, public ::testing::WithParamInterface<NumberCase>
{
};

TEST_P(NumberConversion, readsBackInTheRequestedWidth)
{
    const NumberCase &c = GetParam();
    int32_t in32 = int32_t(c.value);
    int64_t in64 = c.value;
    // Picks the variable whose width matches the type. In this interface kCFNumberLongType is read
    // from 32 bits, so it counts as narrow.
    const bool narrow = c.createAs != kCFNumberLongLongType && c.createAs != kCFNumberSInt64Type;
    CFNumberRef n = CFNumberCreate(nullptr, c.createAs, narrow ? static_cast<const void *>(&in32) : &in64);
    ASSERT_NE(n, nullptr);
    int64_t out = 0;
    if (c.readAs == kCFNumberLongLongType) {
        EXPECT_EQ(bool(CFNumberGetValue(n, c.readAs, &out)), c.exact);
    } else {
        // Reads in the table that are not kCFNumberLongLongType store 32 bits, so they need a
        // variable of that width; widening it afterwards keeps the sign.
        int32_t out32 = 0;
        EXPECT_EQ(bool(CFNumberGetValue(n, c.readAs, &out32)), c.exact);
        out = out32;
    }
    EXPECT_EQ(out, c.expected);
    CFRelease(n);
}

// 0x100000005 has bit 32 set, so a 32-bit read keeps the low half, 5, and reports false. INT32_MIN
// read as 64 bits shows that the sign is extended.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberConversion,
    ::testing::Values(NumberCase{"int_as_long", kCFNumberIntType, -7, kCFNumberLongType, -7, true},
                      NumberCase{"long_as_longlong", kCFNumberLongType, INT32_MIN, kCFNumberLongLongType, INT32_MIN, true},
                      NumberCase{"longlong_fits", kCFNumberLongLongType, 1234567, kCFNumberLongType, 1234567, true},
                      NumberCase{"longlong_truncated", kCFNumberLongLongType, 0x100000005LL, kCFNumberLongType, 5, false},
                      NumberCase{"longlong_full", kCFNumberLongLongType, INT64_MAX, kCFNumberLongLongType, INT64_MAX, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoreFoundationTest, unknownNumberTypeCreatesNothing)
{
    int32_t v = 1;
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &v), nullptr);
}

TEST_F(CoreFoundationTest, arrayCallbacksDecideOwnership)
{
    CFDataRef item = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>("x"), 1);
    CFMutableArrayRef retaining = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // Without callbacks the array holds bare pointers, so the item must outlive its use through
    // this array.
    CFMutableArrayRef plain = CFArrayCreateMutable(nullptr, 1, nullptr);
    CFArrayAppendValue(retaining, item);
    CFArrayAppendValue(plain, item);
    EXPECT_EQ(CFGetRetainCount(item), 2); // only the retaining array took a reference
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 0), item);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 1), nullptr);
    EXPECT_EQ(CFGetTypeID(plain), CFArrayGetTypeID());
    CFRelease(retaining);
    EXPECT_EQ(CFGetRetainCount(item), 1);
    CFRelease(plain);
    // Releasing the plain array left the count at one, so this call drops the last reference.
    CFRelease(item);
}

TEST_F(CoreFoundationTest, dictionaryLooksUpByValueAndReleasesReplacedValues)
{
    CFStringRef key = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
    // A separate object with the same text: finding the entry through it shows that keys are
    // compared by content, not by address.
    CFStringRef sameKey = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
    int32_t one = 1, two = 2;
    CFNumberRef first = CFNumberCreate(nullptr, kCFNumberIntType, &one);
    CFNumberRef second = CFNumberCreate(nullptr, kCFNumberIntType, &two);
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, key, first);
    CFDictionarySetValue(d, sameKey, second);
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, sameKey), second);
    EXPECT_EQ(CFGetRetainCount(first), 1); // the replaced value was released
    CFDictionaryRemoveValue(d, key);
    EXPECT_EQ(CFDictionaryGetCount(d), 0);
    EXPECT_EQ(CFGetRetainCount(second), 1);
    // Stored again so that the dictionary is not empty when released. Once the test has given up
    // its own references, the dictionary holds the last ones to this key and value.
    CFDictionarySetValue(d, key, second);
    CFRelease(first);
    CFRelease(second);
    CFRelease(key);
    CFRelease(sameKey);
    CFRelease(d); // frees the stored key and value with it
}

TEST_F(CoreFoundationTest, equalityIsByContent)
{
    // Two separate objects with equal bytes must be equal and share a hash, or lookup by content
    // would miss them. The string holds the same letters, so only its type sets it apart.
    CFDataRef a = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>("ab"), 2);
    CFDataRef b = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>("ab"), 2);
    CFStringRef s = CFStringCreateWithCString(nullptr, "ab", kCFStringEncodingUTF8);
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, s)); // different types never compare equal
    CFRelease(a);
    CFRelease(b);
    CFRelease(s);
}

TEST_F(CoreFoundationTest, mutableDataGrows)
{
    CFMutableDataRef d = CFDataCreateMutable(nullptr, 0);
    CFDataAppendBytes(d, reinterpret_cast<const UInt8 *>("abc"), 3);
    CFDataSetLength(d, 5);
    ASSERT_EQ(CFDataGetLength(d), 5);
    // The length is given explicitly, so the two bytes added by growing from 3 to 5 are compared
    // as well and must be zero.
    EXPECT_EQ(0, std::memcmp(CFDataGetBytePtr(d), "abc\0\0", 5));
    CFRelease(d);
}

using CoreFoundationDeathTest = CoreFoundationTest;

// GoogleTest runs suites whose name ends in DeathTest before the others. Each statement runs in a
// child process, so objects created inside it do not reach the live count that TearDown checks
// here.
TEST_F(CoreFoundationDeathTest, misuseAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CFRetain(nullptr), "misuse");
    EXPECT_DEATH(CFDataCreate(nullptr, nullptr, 4), "misuse");
    // CFArrayCreate returns an immutable array; the casts only get it past the compiler, so the
    // refusal has to come at run time.
    EXPECT_DEATH(CFArrayAppendValue(reinterpret_cast<CFMutableArrayRef>(
                                        const_cast<__CFArray *>(CFArrayCreate(nullptr, nullptr, 0, nullptr))),
                                    nullptr),
                 "immutable");
    // A string passed off as data has to be caught by its stored type, since the cast hides the
    // mismatch from the compiler.
    EXPECT_DEATH(CFDataGetLength(reinterpret_cast<CFDataRef>(CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8))),
                 "misuse");
}

} // namespace
