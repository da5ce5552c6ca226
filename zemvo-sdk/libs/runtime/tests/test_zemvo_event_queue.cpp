#include "ZemvoEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Many threads post through the runtime's two producer tokens at once while
// one consumer drains in bulk: every event arrives exactly once, and each
// producer's events arrive in the order it posted them.
TEST(ZemvoEventQueue, multiProducerBurstArrivesOnceAndInOrder)
{
    constexpr int kProducers = 6;
    constexpr int kPerProducer = 20000; // well past the initial capacity
    ZemvoEventQueue queue;
    std::atomic<bool> producing{true};
    std::vector<int> lastSeen(kProducers, -1);
    std::atomic<int> received{0};
    bool ordered = true;

    std::thread consumer([&] {
        moodycamel::ConsumerToken token(queue.queue());
        std::vector<ZemvoEvent> buffer(5000);
        while (producing.load() || received.load() < kProducers * kPerProducer) {
            const size_t n = queue.takeBulk(token, buffer.data(), buffer.size(), 100000);
            for (size_t i = 0; i < n; ++i) {
                const ZemvoEvent &e = buffer[i];
                ordered = ordered && e.arg2 == lastSeen[size_t(e.arg1)] + 1;
                lastSeen[size_t(e.arg1)] = e.arg2;
            }
            received.fetch_add(int(n));
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kPerProducer; ++i)
                ASSERT_TRUE(queue.post(ZemvoEvent{ZemvoEvent::Count, p, i, nullptr}, p % 2 == 1));
        });
    for (auto &t : producers)
        t.join();
    producing = false;
    consumer.join();
    EXPECT_EQ(received.load(), kProducers * kPerProducer);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(queue.sizeApprox(), 0u);
}

TEST(ZemvoEventQueue, timedTakeReturnsEmptyAfterTimeout)
{
    ZemvoEventQueue queue;
    moodycamel::ConsumerToken token(queue.queue());
    ZemvoEvent buffer[4];
    EXPECT_EQ(queue.takeBulk(token, buffer, 4, 1000), 0u);
    queue.post(ZemvoEvent{ZemvoEvent::StartTimer, 1, 7, nullptr}, false);
    ASSERT_EQ(queue.takeBulk(token, buffer, 4, 1000), 1u);
    EXPECT_EQ(buffer[0].arg2, 7);
}
