// Data objects clear their bytes when the storage goes: the program-wide
// operator delete of this executable looks into every block it is handed
// for a marker that only the test's data objects hold.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

namespace {

const UInt8 kMarker[] = "marker-of-a-secret-0123456789abcdef";
const char16_t kWideMarker[] = u"marker-of-a-secret-0123456789abcdef"; // a string's own form
std::atomic<bool> g_watching{false};
std::atomic<int> g_blocksWithMarker{0};

void inspect(void *p)
{
    if (!p || !g_watching)
        return;
    size_t size = malloc_usable_size(p);
    if (memmem(p, size, kMarker, sizeof kMarker - 1) || memmem(p, size, kWideMarker, sizeof kWideMarker - 2))
        g_blocksWithMarker++;
}

// Strings clear their text when they go (a key text or a password).
TEST(CFStringClearing, releasedStringHoldsNoSecret)
{
    g_blocksWithMarker = 0;
    g_watching = true;
    CFStringRef text = CFStringCreateWithCString(nullptr, reinterpret_cast<const char *>(kMarker), kCFStringEncodingUTF8);
    ASSERT_NE(nullptr, text);
    CFRelease(text);
    g_watching = false;
    EXPECT_EQ(0, g_blocksWithMarker.load());
    // The watch does see the text's own form in a block freed uncleared.
    g_blocksWithMarker = 0;
    g_watching = true;
    delete new std::u16string(kWideMarker);
    g_watching = false;
    EXPECT_EQ(1, g_blocksWithMarker.load());
}

}  // namespace

void *operator new(std::size_t size)
{
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    inspect(p);
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    inspect(p);
    std::free(p);
}

namespace {

TEST(CFDataClearing, releasedAndGrownStorageHoldsNoSecret)
{
    struct Case {
        const char *name;
        bool grow;
    } cases[] = {{"released", false}, {"grown, then released", true}};
    for (const Case &c : cases) {
        g_blocksWithMarker = 0;
        g_watching = true;
        CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
        CFDataAppendBytes(data, kMarker, sizeof kMarker - 1);
        if (c.grow) {
            std::vector<UInt8> more(4096, 0x20);
            CFDataAppendBytes(data, more.data(), static_cast<CFIndex>(more.size()));
        }
        CFDataRef copy = CFDataCreate(nullptr, kMarker, sizeof kMarker - 1);
        CFRelease(copy);
        CFRelease(data);
        g_watching = false;
        EXPECT_EQ(0, g_blocksWithMarker.load()) << c.name;
    }
}

}  // namespace
