#include "CompletionPort.h"
#include "SocketIo.h"
#include "WaitableTimer.h"
#include "WinCodes.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace cport;

namespace {

struct PortFixture : ::testing::Test {
    void SetUp() override
    {
        uint32_t error = 0;
        port = CompletionPort::create(error);
        ASSERT_NE(port, nullptr) << error;
    }
    void TearDown() override { CompletionPort::close(port); }

    uint32_t take(std::vector<OverlappedEntry> &out, int32_t timeoutMs, bool alertable = false)
    {
        OverlappedEntry entries[32];
        uint32_t n = 0;
        uint32_t rc = port->dequeue(entries, 32, n, timeoutMs, alertable);
        out.assign(entries, entries + n);
        return rc;
    }

    CompletionPort *port = nullptr;
};

void countFired(void *argument, uint32_t, uint32_t)
{
    static_cast<std::atomic<int> *>(argument)->fetch_add(1);
}

SocketHandle boundUdp(CompletionPort &port)
{
    SocketHandle s;
    EXPECT_EQ(createSocket(win::AF_INET_W, win::SOCK_DGRAM_W, win::IPPROTO_UDP_W, s), 0u);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s.fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    EXPECT_EQ(associate(s, port, 0), 0u);
    EXPECT_EQ(setCompletionNotificationModes(s, win::FILE_SKIP_COMPLETION_PORT_ON_SUCCESS), 0u);
    return s;
}

}  // namespace

TEST_F(PortFixture, postedPacketsComeOutInPostingOrderInOneBatch)
{
    for (uint64_t key : {11u, 12u, 13u})
        ASSERT_EQ(port->post(0, key, nullptr), 0u);
    std::vector<OverlappedEntry> got;
    ASSERT_EQ(take(got, CompletionPort::kInfinite), 0u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].completionKey, 11u);
    EXPECT_EQ(got[1].completionKey, 12u);
    EXPECT_EQ(got[2].completionKey, 13u);
}

TEST_F(PortFixture, emptyPortTimesOut)
{
    std::vector<OverlappedEntry> got;
    EXPECT_EQ(take(got, 5), win::WAIT_TIMEOUT);
    EXPECT_TRUE(got.empty());
}

TEST_F(PortFixture, timerRoutineRunsOnlyInAnAlertableWaitAndPacketsWait)
{
    std::atomic<int> fired{0};
    WaitableTimer *timer = WaitableTimer::create();
    ASSERT_EQ(timer->set(*port, -10000 /* 1 ms */, countFired, &fired), 0u);
    ASSERT_EQ(port->post(0, 7, nullptr), 0u);
    std::vector<OverlappedEntry> got;
    // A non-alertable wait hands out the packet and never runs the routine.
    ASSERT_EQ(take(got, CompletionPort::kInfinite), 0u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(take(got, 30), win::WAIT_TIMEOUT);
    EXPECT_EQ(fired.load(), 0);
    // The alertable wait runs it and reports WAIT_IO_COMPLETION with no entry.
    EXPECT_EQ(take(got, CompletionPort::kInfinite, true), win::WAIT_IO_COMPLETION);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(fired.load(), 1);
    WaitableTimer::close(timer);
}

TEST_F(PortFixture, cancellingDiscardsAnExpiryAlreadyReceived)
{
    std::atomic<int> fired{0};
    WaitableTimer *timer = WaitableTimer::create();
    ASSERT_EQ(timer->set(*port, -1, countFired, &fired), 0u);
    std::vector<OverlappedEntry> got;
    EXPECT_EQ(take(got, 30), win::WAIT_TIMEOUT);  // expiry harvested, not delivered
    timer->cancel();
    EXPECT_FALSE(port->sleepAlertable());
    EXPECT_EQ(fired.load(), 0);
    WaitableTimer::close(timer);
}

TEST_F(PortFixture, closingAnArmedTimerNeverRunsItsRoutine)
{
    std::atomic<int> fired{0};
    WaitableTimer *timer = WaitableTimer::create();
    ASSERT_EQ(timer->set(*port, -20000, countFired, &fired), 0u);
    WaitableTimer::close(timer);
    std::vector<OverlappedEntry> got;
    EXPECT_EQ(take(got, 20, true), win::WAIT_TIMEOUT);
    EXPECT_EQ(fired.load(), 0);
}

TEST_F(PortFixture, cancelledReceiveStillCompletesAsAborted)
{
    SocketHandle s = boundUdp(*port);
    Overlapped ov;
    char buffer[64];
    ASSERT_EQ(receive(s, buffer, sizeof buffer, 0, ov), win::ERROR_IO_PENDING);
    EXPECT_EQ(cancelIoEx(s, ov), 0u);
    std::vector<OverlappedEntry> got;
    ASSERT_EQ(take(got, 1000), 0u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].overlapped, &ov);
    EXPECT_EQ(overlappedResult(s, ov), win::ERROR_OPERATION_ABORTED);
    EXPECT_EQ(cancelIoEx(s, ov), win::ERROR_NOT_FOUND);
    closeSocket(s);
}

TEST_F(PortFixture, queuedDatagramFinishesAtOnceWithoutPacket)
{
    SocketHandle s = boundUdp(*port);
    sockaddr_in self{};
    socklen_t len = sizeof self;
    ::getsockname(s.fd, reinterpret_cast<sockaddr *>(&self), &len);
    ASSERT_EQ(::sendto(s.fd, "ping", 4, 0, reinterpret_cast<sockaddr *>(&self), len), 4);
    Overlapped ov;
    char buffer[2];
    // Too long for the buffer: the original's WSAEMSGSIZE.
    EXPECT_EQ(receiveFrom(s, buffer, sizeof buffer, ov), win::WSAEMSGSIZE);
    ASSERT_EQ(::sendto(s.fd, "ok", 2, 0, reinterpret_cast<sockaddr *>(&self), len), 2);
    EXPECT_EQ(receiveFrom(s, buffer, sizeof buffer, ov), 0u);
    EXPECT_EQ(ov.internalHigh, 2u);
    EXPECT_EQ(reinterpret_cast<sockaddr_in &>(ov.request.address).sin_port, self.sin_port);
    std::vector<OverlappedEntry> got;
    EXPECT_EQ(take(got, 10), win::WAIT_TIMEOUT);
    closeSocket(s);
}

TEST_F(PortFixture, postsFromManyThreadsAllArrive)
{
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kEach; ++i)
                port->post(0, 1, nullptr);
        });
    int seen = 0;
    std::vector<OverlappedEntry> got;
    while (seen < kThreads * kEach) {
        ASSERT_EQ(take(got, 5000), 0u);
        seen += static_cast<int>(got.size());
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(take(got, 0), win::WAIT_TIMEOUT);
}
