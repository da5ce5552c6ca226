/*
 * Checks that one thread can stack read and write holds on the lock, and that other threads are
 * kept out or let in as the remaining holds demand. Tests that need a second thread's view start
 * one, mostly through otherThreadGets(). Each hold needs its own unlock().
 */
#include <gtest/gtest.h>

#include "ZemvoRecursiveRWLock.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Whether `take` gets the lock from another thread within a short bound.
template <typename Take>
bool otherThreadGets(ZemvoRecursiveRWLock &lock, Take take, std::chrono::milliseconds bound)
{
    std::promise<void> got;
    std::future<void> done = got.get_future();
    std::thread other([&] {
        take(lock);
        got.set_value();
        lock.unlock();
    });
    const bool in = done.wait_for(bound) == std::future_status::ready;
    // Joined after the verdict is taken, so a lock gained past the bound still counts as false,
    // and the captured locals outlive the thread.
    other.join();
    return in;
}

} // namespace

TEST(ZemvoRecursiveRWLock, readInsideOwnWriteDoesNotBlock)
{
    ZemvoRecursiveRWLock lock;
    lock.lockForWrite();
    lock.lockForRead();
    lock.lockForWrite();
    lock.unlock();
    lock.unlock();
    lock.unlock();
    // Another thread can write here once the three unlocks have undone all three holds.
    EXPECT_TRUE(otherThreadGets(lock, [](ZemvoRecursiveRWLock &l) { l.lockForWrite(); }, std::chrono::seconds(10)));
}

TEST(ZemvoRecursiveRWLock, writerExcludesOtherReadersUntilFullyReleased)
{
    ZemvoRecursiveRWLock lock;
    lock.lockForWrite();
    lock.lockForRead();
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        lock.lockForRead();
        readerIn = true;
        lock.unlock();
    });
    lock.unlock();
    // Gives the reader time to slip in if the first unlock had released everything.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readerIn.load()); // one hold is still taken
    lock.unlock();
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

TEST(ZemvoRecursiveRWLock, readersShareAndRecurse)
{
    ZemvoRecursiveRWLock lock;
    lock.lockForRead();
    lock.lockForRead();
    EXPECT_TRUE(otherThreadGets(lock, [](ZemvoRecursiveRWLock &l) { l.lockForRead(); }, std::chrono::seconds(10)));
    lock.unlock();
    lock.unlock();
}

TEST(ZemvoRecursiveRWLock, concurrentWritersSerialise)
{
    ZemvoRecursiveRWLock lock;
    int counter = 0; // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The counter is a plain int, so overlapping writers could lose increments and end
                // below 16000.
                ZemvoWriteLocker hold(lock);
                ZemvoReadLocker nested(lock);
                ++counter;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    ZemvoReadLocker hold(lock);
    EXPECT_EQ(counter, 8 * 2000);
}
