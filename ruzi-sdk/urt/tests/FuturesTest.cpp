// The futures and channels tasks combine: selections (in order and fair),
// the first-success race, joins, the set of pending operations and the
// one-shot and unbounded channels, all on real runtime threads.
#include "TestSupport.h"

#include "rt/Fuse.h"
#include "rt/Join.h"
#include "rt/Oneshot.h"
#include "rt/PendingSet.h"
#include "rt/Race.h"
#include "rt/Select.h"
#include "rt/Unbounded.h"
#include "signal/Signal.h"

#include <thread>

using namespace urt;
using namespace urt::test;

namespace {

// Always ready with its tag; never terminated.
struct Ready {
    int tag;
    bool isTerminated() const { return false; }
    Poll<int> poll(Context &) { return tag; }
};

// A racer: sleeps, then succeeds with its tag or fails with an error.
Async<Result<int>> racer(std::chrono::milliseconds delay, int tag, bool succeed, std::atomic<int> *dropped)
{
    DropProbe probe(*dropped);
    co_await sleepFor(delay);
    if (!succeed)
        co_return Result<int>(IoError::os(10060 + tag));
    co_return Result<int>(tag);
}

Async<int> after(std::chrono::milliseconds delay, int value)
{
    co_await sleepFor(delay);
    co_return value;
}

}  // namespace

TEST(Select, inOrderPrefersTheFirstReadyBranch)
{
    auto body = []() -> Async<bool> {
        Ready a{1}, b{2};
        for (int i = 0; i < 50; ++i) {
            auto won = co_await rt::select(a, b);
            if (won.index() != 0)
                co_return false;
        }
        co_return true;
    };
    EXPECT_TRUE(runOnRuntime(body()));
}

TEST(Select, fairLetsEveryReadyBranchWin)
{
    auto body = []() -> Async<std::array<int, 3>> {
        Ready a{0}, b{1}, c{2};
        std::array<int, 3> wins{};
        for (int i = 0; i < 300; ++i) {
            auto won = co_await rt::selectFair(a, b, c);
            ++wins[won.index()];
        }
        co_return wins;
    };
    std::array<int, 3> wins = runOnRuntime(body());
    for (int w : wins)
        EXPECT_GT(w, 30) << "a branch starved";
}

TEST(Select, fairSkipsTerminatedBranches)
{
    auto body = []() -> Async<bool> {
        rt::Fuse<rt::win::Timer> done;  // terminated from the start
        Ready live{7};
        for (int i = 0; i < 40; ++i) {
            auto won = co_await rt::selectFair(done, live);
            if (won.index() != 1 || std::get<1>(won) != 7)
                co_return false;
        }
        co_return true;
    };
    EXPECT_TRUE(runOnRuntime(body()));
}

TEST(RaceOk, firstSuccessWinsAndFailuresBeforeItAreDropped)
{
    struct Case {
        const char *name;
        std::vector<std::tuple<int, int, bool>> racers;  // delay ms, tag, succeeds
        bool ok;
        int expected;  // winner's tag, or the error code of the last failure
    };
    const std::vector<Case> cases = {
        {"a quick failure does not end the race", {{5, 1, false}, {30, 2, true}}, true, 2},
        {"the earlier success wins", {{40, 1, true}, {10, 2, true}}, true, 2},
        {"same wake-up: list order", {{10, 1, true}, {10, 2, true}}, true, 1},
        {"all fail: the last failure is kept", {{30, 1, false}, {5, 2, false}}, false, 10061},
        {"single candidate", {{1, 4, true}}, true, 4},
    };
    for (const Case &c : cases) {
        std::atomic<int> dropped{0};
        auto body = [](const Case *cs, std::atomic<int> *drops) -> Async<Result<int>> {
            std::vector<Async<Result<int>>> ops;
            for (auto [delay, tag, succeed] : cs->racers)
                ops.push_back(racer(std::chrono::milliseconds(delay), tag, succeed, drops));
            co_return co_await rt::raceOk(std::move(ops));
        };
        Result<int> out = runOnRuntime(body(&c, &dropped));
        ASSERT_EQ(out.ok(), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(*out, c.expected) << c.name;
        else
            EXPECT_EQ(out.error().rawOsError(), std::optional<uint32_t>(c.expected)) << c.name;
        // Every candidate, winner and losers alike, is gone once the race is ready.
        EXPECT_EQ(dropped.load(), static_cast<int>(c.racers.size())) << c.name;
    }
}

TEST(RaceOk, losersAreCancelledAtOnce)
{
    auto body = []() -> Async<bool> {
        std::atomic<int> dropped{0};
        std::vector<Async<Result<int>>> ops;
        ops.push_back(racer(std::chrono::milliseconds(5), 1, true, &dropped));
        ops.push_back(racer(std::chrono::hours(1), 2, true, &dropped));
        auto race = rt::raceOk(std::move(ops));
        Result<int> out = co_await race;
        co_return out.ok() && *out == 1 && dropped.load() == 2 && race.live() == 0;
    };
    EXPECT_TRUE(runOnRuntime(body()));
}

TEST(Join, yieldsAllOutputsInArgumentOrder)
{
    auto body = []() -> Async<bool> {
        auto [a, b, c] = co_await rt::join(after(std::chrono::milliseconds(30), 1),
                                            after(std::chrono::milliseconds(1), 2),
                                            after(std::chrono::milliseconds(15), 3));
        std::vector<Async<int>> list;
        for (int i = 0; i < 4; ++i)
            list.push_back(after(std::chrono::milliseconds(20 - 5 * i), i));
        std::vector<int> all = co_await rt::joinAll(std::move(list));
        co_return a == 1 && b == 2 && c == 3 && all == std::vector<int>({0, 1, 2, 3});
    };
    EXPECT_TRUE(runOnRuntime(body()));
}

TEST(PendingSet, yieldsInCompletionOrderThenEmpty)
{
    auto body = []() -> Async<std::vector<int>> {
        rt::PendingSet<Async<int>> set;
        set.push(after(std::chrono::milliseconds(60), 60));
        set.push(after(std::chrono::milliseconds(10), 10));
        set.push(after(std::chrono::milliseconds(30), 30));
        std::vector<int> order;
        while (auto out = co_await set.next())
            order.push_back(*out);
        // An empty set is ready at once with nothing.
        std::optional<int> none = co_await set.next();
        order.push_back(none ? -1 : 0);
        co_return order;
    };
    EXPECT_EQ(runOnRuntime(body()), (std::vector<int>{10, 30, 60, 0}));
}

TEST(PendingSet, wakeUpRepollsOnlyTheWokenOperation)
{
    auto body = []() -> Async<std::pair<int, int>> {
        signal::Signal never = signal::Signal::create();
        signal::Signal soon = signal::Signal::create();
        int idlePolls = 0, wokenPolls = 0;
        auto idle = never.wait();
        auto woken = soon.wait();
        struct Wrapped {
            std::variant<Counted<signal::Signal::Wait>> op;
            Poll<Unit> poll(Context &cx) { return std::get<0>(op).poll(cx); }
        };
        rt::PendingSet<Wrapped> set;
        set.push(Wrapped{Counted<signal::Signal::Wait>{idle, idlePolls}});
        set.push(Wrapped{Counted<signal::Signal::Wait>{woken, wokenPolls}});
        std::thread raiser([s = soon.clone()] { s.raise(); });
        std::optional<Unit> first = co_await set.next();
        raiser.join();
        co_return std::make_pair(first ? idlePolls : -1, wokenPolls);
    };
    auto [idlePolls, wokenPolls] = runOnRuntime(body());
    EXPECT_EQ(idlePolls, 1) << "an operation nobody woke was polled again";
    EXPECT_GE(wokenPolls, 1);
}

TEST(PendingSet, destroyedWhileAnotherThreadHoldsAWaker)
{
    // The signal keeps the entry's waker; raising it after the set is gone
    // must only reach the shared cell (ASan watches this).
    signal::Signal signal = signal::Signal::create();
    auto body = [](signal::Signal s) -> Async<void> {
        {
            rt::PendingSet<signal::Signal::Wait> set;
            set.push(s.wait());
            auto timeout = withTimeout(set.next(), std::chrono::milliseconds(5));
            std::optional<std::optional<Unit>> out = co_await timeout;
            EXPECT_FALSE(out.has_value());
        }
    };
    runOnRuntime(body(signal.clone()));
    std::thread([&] { signal.raise(); }).join();
}

TEST(Oneshot, outcomes)
{
    enum Action { SendFromThread, DropSender, SendThenDrop };
    struct Case {
        const char *name;
        Action action;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"a value sent from another thread", SendFromThread, 42},
        {"a sender destroyed without sending cancels", DropSender, std::nullopt},
        {"sent then destroyed: the value stays", SendThenDrop, 7},
    };
    for (const Case &c : cases) {
        auto [tx, rx] = rt::oneshot::channel<int>();
        std::thread peer;
        if (c.action == SendFromThread)
            peer = std::thread([t = std::move(tx)]() mutable { std::move(t).send(42); });
        else if (c.action == DropSender)
            peer = std::thread([t = std::move(tx)]() mutable { auto gone = std::move(t); });
        else
            EXPECT_TRUE(std::move(tx).send(7));
        auto body = [](rt::oneshot::Receiver<int> r) -> Async<std::optional<int>> { co_return co_await r; };
        EXPECT_EQ(runOnRuntime(body(std::move(rx))), c.expected) << c.name;
        if (peer.joinable())
            peer.join();
    }
}

TEST(Oneshot, sendAfterTheReceiverIsGoneFails)
{
    auto [tx, rx] = rt::oneshot::channel<std::string>();
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.isClosed());
    EXPECT_FALSE(std::move(tx).send("late"));
}

TEST(Unbounded, keepsEachSendersOrderAndEndsWhenSendersAreGone)
{
    auto [tx, rx] = rt::unbounded::channel<std::pair<int, int>>();
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s)
        senders.emplace_back([s, t = tx.clone()] {
            for (int i = 0; i < 500; ++i)
                t.send({s, i});
        });
    { auto last = std::move(tx); }
    auto body = [](rt::unbounded::Receiver<std::pair<int, int>> r) -> Async<std::vector<int>> {
        std::vector<int> next(3, 0);
        bool ordered = true;
        while (auto v = co_await r.recv()) {
            ordered = ordered && v->second == next[v->first];
            ++next[v->first];
        }
        if (!ordered)
            next.push_back(-1);
        co_return next;
    };
    std::vector<int> counts = runOnRuntime(body(std::move(rx)));
    for (auto &t : senders)
        t.join();
    EXPECT_EQ(counts, (std::vector<int>{500, 500, 500}));
}

TEST(Unbounded, sendFailsOnceTheReceiverIsGone)
{
    auto [tx, rx] = rt::unbounded::channel<int>();
    EXPECT_TRUE(tx.send(1));
    EXPECT_EQ(rx.tryRecv(), 1);
    EXPECT_EQ(rx.tryRecv(), std::nullopt);
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(2));
}
