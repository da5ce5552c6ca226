// Timers on a real runtime thread, and the one-waiter signal.
#include "TestSupport.h"

#include "signal/Signal.h"

#include <algorithm>
#include <thread>

using namespace urt;
using namespace urt::test;
using rt::win::Timer;
using Clock = std::chrono::steady_clock;

namespace {

// Lateness is scheduling on a loaded machine as much as timer precision: of a
// few trials, the best must be within a few milliseconds, and none early.
constexpr int kTrials = 5;
constexpr auto kLateness = std::chrono::milliseconds(10);

}  // namespace

class TimerDelay : public ::testing::TestWithParam<int> {};

TEST_P(TimerDelay, wakesItsTaskAfterTheDelay)
{
    auto body = [](int ms) -> Async<std::vector<Clock::duration>> {
        std::vector<Clock::duration> elapsed;
        for (int i = 0; i < kTrials; ++i) {
            Timer timer = Timer::after(std::chrono::milliseconds(ms));
            auto start = Clock::now();
            co_await timer;
            elapsed.push_back(Clock::now() - start);
        }
        co_return elapsed;
    };
    std::vector<Clock::duration> elapsed = runOnRuntime(body(GetParam()));
    auto delay = std::chrono::milliseconds(GetParam());
    for (Clock::duration e : elapsed)
        EXPECT_GE(e, delay);
    EXPECT_LT(*std::min_element(elapsed.begin(), elapsed.end()), delay + kLateness);
}

INSTANTIATE_TEST_SUITE_P(Delays, TimerDelay, ::testing::Values(1, 5, 20));

TEST(Timer, delaysUnderAMicrosecondAreReadyAtTheFirstPollWithoutArming)
{
    auto body = []() -> Async<std::vector<bool>> {
        std::vector<bool> ready;
        for (uint32_t ns : {0u, 999u}) {
            Timer timer = Timer::create(0, ns);
            PollOnce<Timer> once{timer};
            co_await once;
            ready.push_back(once.ready && timer.isTerminated());
        }
        Timer longer = Timer::create(0, 1500);
        PollOnce<Timer> once{longer};
        co_await once;
        ready.push_back(!once.ready && longer.state() == Timer::Armed);
        co_await longer;
        co_return ready;
    };
    EXPECT_EQ(runOnRuntime(body()), (std::vector<bool>{true, true, true}));
}

TEST(Timer, completedTimerStaysPendingAndDroppedTimerNeverWakes)
{
    auto body = []() -> Async<std::pair<bool, int>> {
        Timer done = Timer::after(std::chrono::milliseconds(1));
        co_await done;
        PollOnce<Timer> again{done};
        co_await again;
        bool stayedPending = !again.ready && done.isTerminated();
        {
            Timer dropped = Timer::after(std::chrono::milliseconds(2));
            PollOnce<Timer> arm{dropped};
            co_await arm;
        }
        // Had the dropped timer fired into this task, the counted timer below
        // would be polled a third time.
        int polls = 0;
        Timer later = Timer::after(std::chrono::milliseconds(15));
        Counted<Timer> counted{later, polls};
        co_await counted;
        co_return std::pair<bool, int>(stayedPending, polls);
    };
    auto [stayedPending, polls] = runOnRuntime(body());
    EXPECT_TRUE(stayedPending);
    EXPECT_EQ(polls, 2);
}

TEST(Timer, lastPollerIsTheOneWoken)
{
    auto poller = [](Timer *t) -> Async<void> {
        PollOnce<Timer> once{*t};
        co_await once;
    };
    auto body = [](decltype(poller) p) -> Async<bool> {
        Timer shared = Timer::after(std::chrono::milliseconds(5));
        PollOnce<Timer> first{shared};
        co_await first;                 // armed with this task's waker
        co_await rt::spawn(p(&shared));  // another task polls it: its waker replaces ours
        // This task now waits on a timer that can no longer wake it: the
        // second timer decides when it goes on, and the shared one must have
        // fired (into the other task) by then.
        co_await sleepFor(20ms);
        PollOnce<Timer> last{shared};
        co_await last;
        co_return last.ready;
    };
    EXPECT_TRUE(runOnRuntime(body(poller)));
}

TEST(Signal, twoRaisesBeforeAWaitCountOnce)
{
    auto body = []() -> Async<std::pair<bool, bool>> {
        signal::Signal s = signal::Signal::create();
        s.raise();
        s.clone().raise();
        co_await s.wait();
        auto second = s.wait();
        PollOnce<decltype(second)> once{second};
        co_await once;
        bool secondPending = !once.ready;
        std::thread([t = s.clone()] { t.raise(); }).join();
        co_await second;
        co_return std::pair<bool, bool>(true, secondPending);
    };
    auto [first, secondPending] = runOnRuntime(body());
    EXPECT_TRUE(first);
    EXPECT_TRUE(secondPending);
}

TEST(Signal, raiseFromAnotherThreadWakesTheSuspendedTask)
{
    signal::Signal s = signal::Signal::create();
    std::atomic<bool> waiting{false};
    auto body = [](signal::Signal sig, std::atomic<bool> *flag) -> Async<int> {
        auto wait = sig.wait();
        PollOnce<decltype(wait)> once{wait};
        co_await once;
        flag->store(true);
        co_await wait;
        co_return 1;
    };
    std::thread raiser([&] {
        while (!waiting.load())
            std::this_thread::yield();
        s.raise();
    });
    EXPECT_EQ(runOnRuntime(body(s.clone(), &waiting)), 1);
    raiser.join();
}

using TimerDeathTest = ::testing::Test;

TEST(TimerDeathTest, largestDelayIsAcceptedAndOneMicrosecondMoreIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto arm = [](uint64_t s, uint32_t ns) -> Async<bool> {
        Timer t = Timer::create(s, ns);
        PollOnce<Timer> once{t};
        co_await once;
        co_return t.state() == Timer::Armed;
    };
    EXPECT_TRUE(runOnRuntime(arm(922337203685ULL, 477580000u)));
    EXPECT_DEATH(runOnRuntime(arm(922337203685ULL, 477581000u)), "Timer value too large");
}
