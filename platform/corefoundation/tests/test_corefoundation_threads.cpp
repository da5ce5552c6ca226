#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Objects are handed between threads: retains and releases race on one
// object, and the last release on any thread frees it exactly once.
TEST(CoreFoundationThreads, concurrentRetainReleaseFreesOnce)
{
    const long live = ZCFGetLiveObjectCount();
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    CFMutableArrayRef shared = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFStringRef element = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    CFArrayAppendValue(shared, element);
    CFRelease(element);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        CFRetain(shared); // each thread owns one reference and gives it back
        threads.emplace_back([shared] {
            for (int i = 0; i < kRounds; ++i) {
                CFRetain(shared);
                CFStringRef s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(shared, 0));
                CFDataRef rep = CFStringCreateExternalRepresentation(nullptr, s, kCFStringEncodingUTF8, 0);
                CFRelease(rep);
                CFRelease(shared);
            }
            CFRelease(shared);
        });
    }
    CFRelease(shared); // the creator's reference may be the last or not
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(ZCFGetLiveObjectCount(), live);
}
