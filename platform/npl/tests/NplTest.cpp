// The pieces of the calling library that need no peer: the frame format,
// hub addresses, re-entrant locks, conditions, named threads and queues.
#include "NplTransport.h"

#include <npl/NPL.h>
#include <npl/NplFrame.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using npl::Frame;
using npl::FrameReader;

// Checks framing, address parsing, locking and event queues within one process. Frame tests give
// encoder output or handmade bytes to a FrameReader, appending first and then calling next until
// it stops returning Ready. Lock, condition and queue tests set a second thread against the test
// thread and join it before the shared object is destroyed or closed. Events taken from a queue
// are released by the test before that queue closes.
TEST(NplFrame, EncodesBigEndianHeader)
{
    // The nine header bytes are type, two for the channel, two for the id and four for the payload
    // length. So id 29 appears as 00 1D, and the close reason 104 is a four-byte payload ending in
    // 68.
    const std::string frame = npl::encodePacketFrame(1, 29, "\xAB\xCD", 2);
    EXPECT_EQ(frame, std::string("\x00\x00\x01\x00\x1D\x00\x00\x00\x02\xAB\xCD", 11));
    EXPECT_EQ(npl::encodeCloseFrame(104), std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x68", 13));
}

TEST(NplFrame, ReadsFramesSplitAnywhere)
{
    const std::string stream = npl::encodePacketFrame(0, 1, "abc", 3) + npl::encodePacketFrame(7, 65535, "", 0) +
                               npl::encodeCloseFrame(104);
    // The stream has 12 + 9 + 13 = 34 bytes, and both ends are included, so there are 35 cuts and
    // either part may be empty.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        std::vector<Frame> frames;
        Frame frame;
        for (const std::string &part : {stream.substr(0, cut), stream.substr(cut)}) {
            reader.append(part.data(), part.size());
            // One append can complete several frames, so next is called until it has no more to
            // give.
            while (reader.next(&frame) == FrameReader::Result::Ready)
                frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(frames[0].payload, "abc");
        EXPECT_EQ(frames[1].channel, 7);
        EXPECT_EQ(frames[1].id, 65535);
        EXPECT_EQ(frames[2].type, npl::FrameType::Close);
        EXPECT_EQ(npl::closeReason(frames[2]), 104);
    }
}

TEST(NplFrame, RefusesBadHeaders)
{
    // The length limit is inclusive: 0x01000000 is 16777216 bytes and merely waits for its
    // payload, while one byte more is refused from the header alone.
    struct Case
    {
        std::string bytes;
        FrameReader::Result result;
    } cases[] = {
        {std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x00", 9), FrameReader::Result::Bad},     // unknown type
        {std::string("\x00\x00\x00\x00\x01\x01\x00\x00\x01", 9), FrameReader::Result::Bad},     // over 16 MiB
        {std::string("\x00\x00\x00\x00\x01\x01\x00\x00\x00", 9), FrameReader::Result::NeedMore}, // exactly 16 MiB
        {std::string("\x00\x00\x00", 3), FrameReader::Result::NeedMore},
    };
    for (const Case &c : cases) {
        FrameReader reader;
        reader.append(c.bytes.data(), c.bytes.size());
        Frame frame;
        EXPECT_EQ(reader.next(&frame), c.result);
    }
    // A reason needs four payload bytes; with only one, the general peer reason stands in.
    Frame shortClose{npl::FrameType::Close, 0, 0, "x"};
    EXPECT_EQ(npl::closeReason(shortClose), NPL_CLOSE_PEER);
}

TEST(NplAddress, ParsesHostAndPort)
{
    // IPv6 hosts need brackets, which are stripped from the result; without them the last colon of
    // ::1:80 would be ambiguous. Ports are digits from 1 to 65535.
    struct Case
    {
        const char *text;
        bool ok;
        const char *host;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:4000", true, "127.0.0.1", 4000}, {"[::1]:5000", true, "::1", 5000},
        {"hub.example.org:1", true, "hub.example.org", 1}, {"h:65535", true, "h", 65535},
        {"::1:80", false, "", 0}, {"h:0", false, "", 0}, {"h:65536", false, "", 0}, {":80", false, "", 0},
        {"h:", false, "", 0}, {"[::1]5000", false, "", 0}, {"h:8a", false, "", 0}, {"", false, "", 0},
        {"h:123456", false, "", 0}, {"[]:80", false, "", 0},
    };
    for (const Case &c : cases) {
        npl::Endpoint endpoint;
        EXPECT_EQ(npl::parseEndpoint(c.text, &endpoint), c.ok) << c.text;
        // A refused address is checked for the refusal only; its host and port in the table are
        // fillers.
        if (c.ok) {
            EXPECT_EQ(endpoint.host, c.host);
            EXPECT_EQ(endpoint.port, c.port);
        }
    }
}

TEST(NplSync, LockIsReentrantAndExclusive)
{
    NPLLock *lock = NPLLockCreate();
    NPLLockEnter(lock);
    NPLLockEnter(lock); // the holder again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        NPLLockEnter(lock);
        entered = true;
        NPLLockLeave(lock);
    });
    NPLLockLeave(lock);
    std::this_thread::yield();
    // Holds however the threads are scheduled: the other one either hasn't run yet or is blocked
    // until the second leave.
    EXPECT_FALSE(entered); // still held once
    NPLLockLeave(lock);
    other.join();
    EXPECT_TRUE(entered);
    NPLLockDestroy(lock);
}

TEST(NplSync, ConditionWakesOrTimesOut)
{
    NPLLock *lock = NPLLockCreate();
    NPLCondition *condition = NPLConditionCreate();
    NPLLockEnter(lock);
    EXPECT_EQ(NPLConditionWait(condition, lock, 10), 1);
    // A plain bool is enough, as both threads touch it only while holding the lock. The waker
    // can't get in until the wait below lets the lock go.
    bool ready = false;
    std::thread waker([&] {
        NPLLockEnter(lock);
        ready = true;
        NPLConditionWakeOne(condition);
        NPLLockLeave(lock);
    });
    // The loop covers wake-ups that come without a signal.
    while (!ready)
        NPLConditionWait(condition, lock, 5000);
    NPLLockLeave(lock);
    waker.join();
    NPLConditionDestroy(condition);
    NPLLockDestroy(lock);
}

TEST(NplSync, ThreadsCarryTheirName)
{
    // Static, so that the lambda can write to it without a capture and still be passed as a plain
    // function.
    static char name[16];
    NPLThread *thread = NPLThreadCreate([](void *) { pthread_getname_np(pthread_self(), name, sizeof name); },
                                        nullptr, 0, "PopcornNetworkImpl");
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(NPLThreadJoin(thread), 0);
    // Linux keeps 15 characters and a terminator, so the 18 characters given lose their last
    // three.
    EXPECT_STREQ(name, "PopcornNetworkI");
    EXPECT_EQ(NPLThreadCreate([](void *) {}, nullptr, 1, "x"), nullptr);
    EXPECT_EQ(NPLGetLastError(), NPL_ERROR_ARGUMENT);
}

TEST(NplQueue, DeliversPostedEventsInOrder)
{
    NPLNetQueue *queue = NPLNetQueueCreate();
    int a = 1, b = 2;
    EXPECT_EQ(NPLNetQueuePostEvent(queue, NPL_EVENT_USER, &a), 0);
    EXPECT_EQ(NPLNetQueuePostEvent(queue, NPL_EVENT_USER + 5, &b), 0);
    EXPECT_NE(NPLNetQueuePostEvent(queue, NPL_EVENT_PACKET, &a), 0); // the library's own types
    NPLNetEvent *first = NPLNetQueueGetEvent(queue, 0);
    NPLNetEvent *second = NPLNetQueueGetEvent(queue, 0);
    ASSERT_TRUE(first && second);
    // The user pointers serve as identities here: the same address must come back, in posting
    // order.
    EXPECT_EQ(first->user, &a);
    EXPECT_EQ(second->type, NPL_EVENT_USER + 5);
    EXPECT_EQ(first->connection, nullptr);
    EXPECT_EQ(NPLNetQueueGetEvent(queue, 20), nullptr);
    NPLNetQueueReleaseEvent(first);
    NPLNetQueueReleaseEvent(second);
    NPLNetQueuePostEvent(queue, NPL_EVENT_USER, &a); // dropped by the close
    NPLNetQueueClose(queue);
}

TEST(NplQueue, WaitEndsWithPost)
{
    NPLNetQueue *queue = NPLNetQueueCreate();
    // The post may land before or during the wait; the wait must end with the event in both cases.
    std::thread poster([queue] { NPLNetQueuePostEvent(queue, NPL_EVENT_USER, nullptr); });
    NPLNetEvent *event = NPLNetQueueGetEvent(queue, 10000);
    // Joined before the assertion, because returning early with a joinable std::thread would
    // terminate the process.
    poster.join();
    ASSERT_NE(event, nullptr);
    NPLNetQueueReleaseEvent(event);
    NPLNetQueueClose(queue);
}
