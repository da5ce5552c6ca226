#pragma once
// Helpers shared by the runtime's tests: running a body on a real runtime
// thread, small awaitables that expose polling, and real peer processes.
#include "rt/Async.h"
#include "rt/MicroRT.h"
#include "rt/Spawn.h"
#include "rt/win/Timer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace urt::test {

using namespace std::chrono_literals;

// Runs the body on a fresh runtime thread named `name` until it completes,
// then stops that runtime and joins it. Returns the body's output.
template <class T>
OutputOf<T> runOnRuntime(Async<T> body, const std::string &name = "urt test")
{
    Result<rt::MicroRT> runtime = rt::MicroRT::create();
    EXPECT_TRUE(runtime.ok());
    Result<rt::RuntimeThread> thread = runtime->start(name);
    EXPECT_TRUE(thread.ok());
    std::optional<OutputOf<T>> out;
    auto driver = [](Async<T> inner, std::optional<OutputOf<T>> *slot) -> Async<void> {
        if constexpr (std::is_void_v<T>) {
            co_await inner;
            slot->emplace();
        } else {
            slot->emplace(co_await inner);
        }
        rt::stop();
    };
    { auto detached = rt::spawnOn(runtime->core(), driver(std::move(body), &out)); }
    Result<void> joined = thread->join();
    EXPECT_TRUE(joined.ok());
    if (!out) {
        ADD_FAILURE() << "the body did not complete";
        std::abort();
    }
    return std::move(*out);
}

// Polls an operation exactly once, whatever it returns.
template <class Op>
struct PollOnce {
    Op &op;
    bool ready = false;
    Poll<bool> poll(Context &cx)
    {
        ready = op.poll(cx).has_value();
        return ready;
    }
};

// Pending once (after waking its own task), then ready: one trip through
// the run loop.
struct YieldNow {
    bool yielded = false;
    Poll<Unit> poll(Context &cx)
    {
        if (yielded)
            return Unit{};
        yielded = true;
        cx.waker().wakeByRef();
        return std::nullopt;
    }
};

// Wraps an awaitable and counts how often it is polled.
template <class Op>
struct Counted {
    Op &op;
    int &polls;
    auto poll(Context &cx)
    {
        ++polls;
        return op.poll(cx);
    }
};

// Increments a counter when destroyed: shows that a body was destroyed.
struct DropProbe {
    explicit DropProbe(std::atomic<int> &c) : counter(&c) {}
    DropProbe(DropProbe &&o) noexcept : counter(std::exchange(o.counter, nullptr)) {}
    ~DropProbe()
    {
        if (counter)
            counter->fetch_add(1);
    }
    std::atomic<int> *counter;
};

// Polls an operation, then a timer: the operation's output, or nullopt when
// the timer fired first (the operation is then destroyed with the race).
template <class Op>
struct WithTimeout {
    Op op;
    rt::win::Timer timer;
    Poll<std::optional<PollOutput<Op>>> poll(Context &cx)
    {
        if (auto out = op.poll(cx))
            return std::optional<PollOutput<Op>>(std::move(*out));
        if (timer.poll(cx))
            return std::optional<PollOutput<Op>>();
        return std::nullopt;
    }
};

template <class Op>
WithTimeout<Op> withTimeout(Op op, std::chrono::nanoseconds delay)
{
    return WithTimeout<Op>{std::move(op), rt::win::Timer::after(delay)};
}

// Never ready; stores nothing.
struct Forever {
    Poll<Unit> poll(Context &) { return std::nullopt; }
};

inline Async<void> sleepFor(std::chrono::nanoseconds delay)
{
    rt::win::Timer timer = rt::win::Timer::after(delay);
    co_await timer;
}

// A real peer process (socat, dnsmasq): killed and reaped when destroyed.
class Peer {
public:
    explicit Peer(std::vector<std::string> argv);
    ~Peer();
    int wait();  // exit status
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a shell command; its output (stdout and stderr) and exit status.
std::pair<std::string, int> runCommand(const std::string &command);

// A free loopback port for the given socket type (bound once, then released).
uint16_t freeLoopbackPort(int type);

}  // namespace urt::test
