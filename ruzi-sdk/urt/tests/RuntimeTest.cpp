// The executor: thread set-up, spawning and wake-up order, coalesced wake-ups,
// stop, and the owner-count paths that must never touch freed memory.
#include "TestSupport.h"

#include "rt/RuntimeCore.h"
#include "rt/Task.h"
#include "rt/ThreadContext.h"
#include "net/udp/UdpSocket.h"
#include "signal/Signal.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace urt;
using namespace urt::test;

namespace {

// A gate the runtime thread blocks on, so other threads can act while the
// loop is busy.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    // Called from a task, so the whole runtime thread stops here in the middle of a poll. Both
    // flags stay set once set and both waits test a predicate under the lock, so the threads may
    // arrive in either order: a release() that came first lets this return at once. A gate
    // therefore works for one blocking only.
    void enterAndWait()
    {
        std::unique_lock<std::mutex> g(lock);
        entered = true;
        cv.notify_all();
        cv.wait(g, [this] { return open; });
    }
    // When this returns, the loop is inside the blocker's poll and cannot run another task or take
    // a packet until release().
    void waitEntered()
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        cv.notify_all();
    }
};

// Ready once `flag` is set; keeps a clone of the last waker for others to use.
struct Flagged {
    std::atomic<bool> &flag;
    std::atomic<int> &polls;
    // The context is ignored, so a pending result here registers no wake. The task comes back only
    // if somebody wakes it through a waker taken earlier, such as the clone in WakerCapture.
    Poll<Unit> poll(Context &)
    {
        // Counted before the flag is read, so pending polls count too and a non-zero value tells
        // another thread that the task has got this far.
        polls.fetch_add(1);
        return flag.load() ? Poll<Unit>(Unit{}) : std::nullopt;
    }
};

// Pending on the first poll and ready on a later one: the stored waker doubles as the mark that
// the first poll took place. The lock is needed because the tests look at, use and reset the waker
// from threads other than the one that polls.
struct WakerCapture {
    std::mutex lock;
    Waker waker;
    Poll<Unit> poll(Context &cx)
    {
        std::lock_guard<std::mutex> g(lock);
        if (!waker.empty())
            return Unit{};
        // The clone counts as an owner of the task, so the task's record stays alive until the
        // clone is reset, even after the body has finished.
        waker = cx.waker().clone();
        return std::nullopt;
    }
};

}  // namespace

TEST(Runtime, threadCarriesItsNameAndA10MiBStack)
{
    auto body = []() -> Async<std::pair<std::string, size_t>> {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_attr_t attr;
        // Reads the attributes of the running thread, so the size is the one really in force. The
        // attribute object may own memory and has to be destroyed after use.
        pthread_getattr_np(pthread_self(), &attr);
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        co_return std::pair<std::string, size_t>(name, size);
    };
    auto [name, stack] = runOnRuntime(body(), "RUZI PROXY");
    EXPECT_EQ(name, "RUZI PROXY");
    // A lower bound of 10,485,760 bytes, so a stack that was rounded up still passes.
    EXPECT_GE(stack, 10u * 1024 * 1024);
}

TEST(Runtime, spawnedTasksRunAfterTheSpawningPollInSpawnOrder)
{
    auto child = [](std::string *log, char c) -> Async<void> {
        *log += c;
        co_return;
    };
    auto parent = [](decltype(child) make) -> Async<std::string> {
        std::string log;
        // Spawning only queues the child. The parent gives up the thread at its first co_await,
        // and then B and C run in queue order, which gives "ABC". The children write through a
        // pointer into the parent's frame, so both must be awaited before log goes away.
        auto b = rt::spawn(make(&log, 'B'));
        auto c = rt::spawn(make(&log, 'C'));
        log += 'A';  // still inside the spawning poll: nothing ran yet
        co_await b;
        co_await c;
        co_return log;
    };
    EXPECT_EQ(runOnRuntime(parent(child)), "ABC");
}

// The sleeper is parked in Flagged, the loop is held at the gate, and then wakes and spawns arrive
// from this thread. Two things are measured: how many packets they post, and how often the sleeper
// is polled once the gate opens.
TEST(Runtime, wakeUpsFromOtherThreadsCoalesceIntoOnePacket)
{
    Result<rt::MicroRT> runtime = rt::MicroRT::create();
    ASSERT_TRUE(runtime.ok());
    Result<rt::RuntimeThread> thread = runtime->start("urt test");
    ASSERT_TRUE(thread.ok());
    rt::RuntimeCore *core = runtime->core();

    std::atomic<bool> release{false};
    std::atomic<int> polls{0};
    WakerCapture capture;
    Gate gate;
    auto sleeper = [](WakerCapture *cap, std::atomic<bool> *rel, std::atomic<int> *n) -> Async<void> {
        co_await *cap;
        Flagged flagged{*rel, *n};
        co_await flagged;
    };
    auto blocker = [](Gate *g) -> Async<void> {
        g->enterAndWait();
        co_return;
    };
    // Adding 100 keeps two kinds of event apart in one counter: the hundreds count spawned bodies
    // and the units count polls of Flagged.
    auto spawned = [](std::atomic<int> *n) -> Async<void> {
        n->fetch_add(100);
        co_return;
    };
    auto sleeping = rt::spawnOn(core, sleeper(&capture, &release, &polls));
    // Wait until the sleeper stored its waker, then hold the loop in a task.
    for (;;) {
        std::lock_guard<std::mutex> g(capture.lock);
        if (!capture.waker.empty())
            break;
    }
    capture.waker.wakeByRef();  // the sleeper moves on to Flagged
    // The sleeper's first poll of Flagged has to be over before the measuring starts, or it would
    // be counted along with the poll that the five wakes cause.
    while (polls.load() == 0)
        std::this_thread::yield();
    auto blocking = rt::spawnOn(core, blocker(&gate));
    gate.waitEntered();

    uint64_t before = core->port().postedPackets();
    for (int i = 0; i < 5; ++i)
        capture.waker.wakeByRef();
    auto s1 = rt::spawnOn(core, spawned(&polls));
    auto s2 = rt::spawnOn(core, spawned(&polls));
    auto s3 = rt::spawnOn(core, spawned(&polls));
    // Five wakes and three spawns make eight requests. The first posts a packet; the loop is held
    // and cannot take it, so the other seven find it still outstanding and post none.
    EXPECT_EQ(core->port().postedPackets() - before, 1u);
    int pollsBefore = polls.load();
    // Must come before the gate opens. The sleeper gets a single poll out of the five wakes; if
    // that poll found the flag unset, nothing would wake the task again and the join below would
    // hang.
    release.store(true);
    gate.release();

    // Stopping from a task that has awaited the sleeper makes sure the sleeper finished first. The
    // three counting tasks were queued before this one, so they have run as well.
    auto waitJoin = [](rt::JoinHandle<Unit> h) -> Async<void> { co_await h; rt::stop(); };
    { auto j = rt::spawnOn(core, waitJoin(std::move(sleeping))); }
    EXPECT_TRUE(thread->join().ok());
    // Five wake-ups queued the sleeper once: one poll.
    EXPECT_EQ(polls.load() - pollsBefore, 300 + 1);
    // The clone still owns a share of the sleeper's task, so it is given back while the runtime
    // object exists.
    capture.waker.reset();
}

// Three receives complete while the loop is held, so it finds them together. The expected order is
// the first completion, then the rest from the back: arrivals A, B, C are handled as A, C, B.
TEST(Runtime, batchOfCompletionsIsHandledFirstThenLastFirst)
{
    Result<rt::MicroRT> runtime = rt::MicroRT::create();
    Result<rt::RuntimeThread> thread = runtime->start("urt test");
    rt::RuntimeCore *core = runtime->core();
    std::vector<net::udp::UdpSocket> sockets;
    for (int i = 0; i < 3; ++i)
        sockets.push_back(net::udp::UdpSocket::bind(*net::SocketAddress::parse("127.0.0.1:0")).value());
    std::string order;  // written on the runtime thread only, read after join
    std::atomic<int> waiting{0};
    auto receiver = [](net::udp::UdpSocket s, char name, std::string *log, std::atomic<int> *n) -> Async<void> {
        uint8_t buffer[8];
        auto recv = s.recv(buffer);
        PollOnce<decltype(recv)> once{recv};
        co_await once;  // issued and pending
        // Raised only after the receive was issued and found pending. Sending earlier could let a
        // receive finish at once with a queued datagram, and its order would then say nothing
        // about the batch.
        n->fetch_add(1);
        co_await recv;
        *log += name;
    };
    for (int i = 0; i < 3; ++i) {
        auto h = rt::spawnOn(core, receiver(sockets[i].share(), static_cast<char>('A' + i), &order, &waiting));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waiting.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(waiting.load(), 3);
    Gate gate;
    auto blocker = [](Gate *g) -> Async<void> {
        g->enterAndWait();
        co_return;
    };
    { auto h = rt::spawnOn(core, blocker(&gate)); }
    gate.waitEntered();
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (auto &s : sockets) {  // arrive in the order A, B, C while the loop is busy
        sockaddr_storage to;
        socklen_t len = s.localAddress().value().toSockaddr(to);
        ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), len);
        // The pause keeps the arrivals apart, so that the completions queue up in the order of
        // sending.
        std::this_thread::sleep_for(2ms);
    }
    ::close(fd);
    gate.release();
    // Bounded: a lost datagram fails the order check instead of hanging.
    auto stopper = [](std::string *log) -> Async<void> {
        // Runs on the runtime thread like the writers of the log, so reading its size needs no
        // lock. The bound is 10,000 sleeps of 1 ms, at least ten seconds in all.
        for (int waited = 0; log->size() < 3 && waited < 10000; ++waited)
            co_await sleepFor(1ms);
        rt::stop();
    };
    { auto h = rt::spawnOn(core, stopper(&order)); }
    EXPECT_TRUE(thread->join().ok());
    EXPECT_EQ(order, "ACB");
}

// Stop meets three suspended tasks: one that waits for ever, one with an armed timer, and the one
// that called stop itself. Their frames must be destroyed without being resumed.
TEST(Runtime, stopDestroysSuspendedTasksAndJoinSucceeds)
{
    std::atomic<int> destroyed{0};
    auto suspended = [](DropProbe probe) -> Async<void> {
        Forever forever;
        co_await forever;
        (void)probe;
    };
    auto timed = [](DropProbe probe) -> Async<void> {
        co_await sleepFor(std::chrono::hours(1));
        (void)probe;
    };
    auto main = [](decltype(suspended) s, decltype(timed) t, std::atomic<int> *counter) -> Async<void> {
        { auto a = rt::spawn(s(DropProbe(*counter))); }
        { auto b = rt::spawn(t(DropProbe(*counter))); }
        // Gives both children their first poll, so that stop finds them suspended inside their
        // bodies and not merely queued.
        co_await sleepFor(2ms);
        rt::stop();
        co_await sleepFor(std::chrono::hours(1));  // destroyed by the stop as well
    };
    int64_t tasksBefore = rt::Task::liveRecords();
    Result<rt::MicroRT> runtime = rt::MicroRT::create();
    Result<rt::RuntimeThread> thread = runtime->start("urt test");
    { auto h = rt::spawnOn(runtime->core(), main(suspended, timed, &destroyed)); }
    EXPECT_TRUE(thread->join().ok());
    // Each child holds one probe and the main task holds none, so the count is 2 although three
    // tasks go away.
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(rt::Task::liveRecords(), tasksBefore);
}

TEST(Runtime, joinerOnAnotherRuntimeLearnsThatItsTaskWasDroppedAtStop)
{
    Result<rt::MicroRT> a = rt::MicroRT::create();
    Result<rt::MicroRT> b = rt::MicroRT::create();
    Result<rt::RuntimeThread> ta = a->start("urt a");
    Result<rt::RuntimeThread> tb = b->start("urt b");
    auto victim = []() -> Async<int> {
        Forever forever;
        co_await forever;
        co_return 1;
    };
    auto stopper = []() -> Async<void> {
        co_await sleepFor(5ms);
        rt::stop();
    };
    auto joiner = [](rt::JoinHandle<int> h, bool *dropped) -> Async<void> {
        // The handle yields an empty optional when the task went away without a result. The plain
        // bool needs no lock: it is written on the second runtime's thread and read after that
        // thread was joined.
        std::optional<int> out = co_await h;
        *dropped = !out.has_value();
        rt::stop();
    };
    bool dropped = false;
    auto victimHandle = rt::spawnOn(a->core(), victim());
    { auto j = rt::spawnOn(b->core(), joiner(std::move(victimHandle), &dropped)); }
    { auto s = rt::spawnOn(a->core(), stopper()); }
    EXPECT_TRUE(ta->join().ok());
    EXPECT_TRUE(tb->join().ok());  // would hang for ever without the dropped mark
    EXPECT_TRUE(dropped);
}

TEST(Runtime, joinOfFinishedDetachedAndCancelledTasks)
{
    auto quick = []() -> Async<int> { co_return 42; };
    auto marks = [](std::atomic<int> *n) -> Async<void> {
        co_await sleepFor(1ms);
        n->fetch_add(1);
    };
    auto stuck = [](DropProbe probe, std::atomic<int> *polled) -> Async<void> {
        polled->fetch_add(1);
        Forever forever;
        co_await forever;
        // Reached only if the task were resumed past its endless wait; the count would then be
        // 1001 instead of 1.
        polled->fetch_add(1000);
        (void)probe;
    };
    struct Seen {
        int finished = 0;
        bool secondPollPending = false;
        std::atomic<int> detachedRan{0};
        std::atomic<int> cancelledDestroyed{0};
        std::atomic<int> cancelledPolls{0};
    } seen;
    auto main = [](auto q, auto m, auto s, Seen *out) -> Async<void> {
        auto finished = rt::spawn(q());
        co_await sleepFor(1ms);  // it completes before anybody polls the handle
        out->finished = *co_await finished;
        // Polled again after it returned ready: pending.
        PollOnce<decltype(finished)> again{finished};
        co_await again;
        out->secondPollPending = !again.ready;

        { auto detached = rt::spawn(m(&out->detachedRan)); }  // dropped handle: keeps running
        auto cancelled = rt::spawn(s(DropProbe(out->cancelledDestroyed), &out->cancelledPolls));
        // Lets the new task have its first poll before the cancel. Without this turn it could be
        // cancelled unpolled, and the expected count of 1 would be 0.
        co_await YieldNow{};
        std::move(cancelled).cancel();
        // Leaves time for the cancel to be carried out by the loop and for the detached task's 1
        // ms sleep to end.
        co_await sleepFor(5ms);
    };
    int64_t tasksBefore = rt::Task::liveRecords();
    runOnRuntime(main(quick, marks, stuck, &seen));
    EXPECT_EQ(seen.finished, 42);
    EXPECT_TRUE(seen.secondPollPending);
    EXPECT_EQ(seen.detachedRan.load(), 1);
    EXPECT_EQ(seen.cancelledDestroyed.load(), 1);
    EXPECT_EQ(seen.cancelledPolls.load(), 1);  // polled once, never again
    EXPECT_EQ(rt::Task::liveRecords(), tasksBefore);
}

TEST(Runtime, needlessCancelNeverHitsALaterTaskAtTheSameAddress)
{
    auto quick = []() -> Async<void> { co_return; };
    auto waiter = [](signal::Signal s, std::atomic<int> *done) -> Async<void> {
        co_await s.wait();
        done->fetch_add(1);
    };
    std::atomic<int> done{0};
    auto main = [](auto q, auto w, std::atomic<int> *count) -> Async<void> {
        auto finished = rt::spawn(q());
        co_await finished;  // result taken: the task is freed
        std::vector<signal::Signal> signals;
        std::vector<rt::JoinHandle<Unit>> later;
        for (int i = 0; i < 64; ++i) {  // likely to reuse the freed address
            signals.push_back(signal::Signal::create());
            later.push_back(rt::spawn(w(signals.back().clone(), count)));
        }
        // Lets all 64 waiters reach their signals, so the stale request below meets live,
        // suspended tasks.
        co_await YieldNow{};
        // A request matched by address alone could hit one of the 64 waiters. That one would never
        // add to the counter, and the total would stay below 64.
        std::move(finished).cancel();  // a request for a task that is gone
        co_await YieldNow{};
        for (int i = 0; i < 64; ++i) {
            signals[i].raise();
            co_await later[i];
        }
    };
    runOnRuntime(main(quick, waiter, &done));
    EXPECT_EQ(done.load(), 64);
}

TEST(Runtime, lastOwnerReleasedOnAnotherThreadIsFreedByTheRuntime)
{
    WakerCapture capture;
    auto body = [](WakerCapture *cap) -> Async<void> { co_await *cap; };
    int64_t tasksBefore = rt::Task::liveRecords();
    auto main = [](auto b, WakerCapture *cap) -> Async<void> {
        auto h = rt::spawn(b(cap));
        // The body has to be polled once to store its waker; the check below relies on this turn.
        co_await YieldNow{};
        {
            std::lock_guard<std::mutex> g(cap->lock);
            EXPECT_FALSE(cap->waker.empty());
        }
        // Another thread wakes and then drops the clone: the task finishes on
        // the runtime, and the last owner goes on the foreign thread.
        std::thread([cap] {
            std::lock_guard<std::mutex> g(cap->lock);
            cap->waker.wakeByRef();
        }).join();
        co_await h;
        std::thread([cap] {
            std::lock_guard<std::mutex> g(cap->lock);
            cap->waker.reset();
        }).join();
        // Joining the std::thread blocked the runtime thread while the clone was dropped, so the
        // loop had no turn in between. This sleep gives it one to free the record before the run
        // ends.
        co_await sleepFor(2ms);
    };
    runOnRuntime(main(body, &capture));
    EXPECT_EQ(rt::Task::liveRecords(), tasksBefore);
}

TEST(Runtime, taskThatCallsStopTwiceEndsTheLoopOnce)
{
    // There is no suspension between the two calls, so the second stop request is made before the
    // loop has acted on the first.
    auto body = []() -> Async<int> {
        rt::stop();
        rt::stop();
        co_return 7;
    };
    Result<rt::MicroRT> runtime = rt::MicroRT::create();
    Result<rt::RuntimeThread> thread = runtime->start("urt test");
    { auto h = rt::spawnOn(runtime->core(), body()); }
    EXPECT_TRUE(thread->join().ok());
}

using RuntimeDeathTest = ::testing::Test;

TEST(RuntimeDeathTest, startingTwiceIsFatal)
{
    // This style runs the binary afresh for the dying child instead of carrying on from a plain
    // fork, which matters in a process that has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Result<rt::MicroRT> runtime = rt::MicroRT::create();
            auto first = runtime->start("urt test");
            auto second = runtime->start("urt test");
        },
        "Cannot call `start` on a running MicroRT instance");
}

TEST(RuntimeDeathTest, spawnAndStopOutsideARuntimeAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []() -> Async<void> { co_return; };
    // The test thread runs no runtime, so there is nothing to spawn on. Each call needs a check of
    // its own because the first fatal error ends the child process.
    EXPECT_DEATH({ auto h = rt::spawn(body()); }, "No current runtime");
    EXPECT_DEATH(rt::stop(), "No current runtime");
}
