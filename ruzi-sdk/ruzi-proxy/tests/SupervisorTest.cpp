// The supervisor with stand-in packet tasks on a real runtime thread: the
// first task to end ends the connection, lower positions win a tie, the
// others are destroyed, the host hears status 2 once.
#include "CaptureSink.h"
#include "TestSupport.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace ruzi_proxy;
using urt::IoError;

namespace {

struct Reports {
    std::mutex lock;
    std::vector<std::pair<int, std::optional<std::string>>> calls;
};

int32_t record(int32_t code, const char *text, void *user)
{
    auto *reports = static_cast<Reports *>(user);
    std::lock_guard g(reports->lock);
    reports->calls.emplace_back(code, text ? std::optional<std::string>(text) : std::nullopt);
    return 0;
}

std::shared_ptr<ProxyContext> contextFor(Reports &reports)
{
    return std::make_shared<ProxyContext>(ProxyContext{nullptr, ProxyStatusCallback(&record, &reports), nullptr, {}, {}, {}, {}, {}, nullptr});
}

// Never ends by itself; counts its destruction.
urt::Async<TaskOutcome> forever(urt::test::DropProbe)
{
    co_await urt::test::Forever{};
    co_return TaskOutcome();
}

urt::Async<TaskOutcome> failing(std::string text)
{
    co_await urt::test::YieldNow{};
    co_return IoError::withMessage(IoError::Kind::Other, std::move(text));
}

struct Connection {
    std::atomic<int> dropped{0};
    Reports reports;
    bool ended = false;
};

// Four tasks: those named in `failAt` fail (position 1 and 2 at once when
// both are named), `abortAt` raises the abort signal, the rest run forever.
urt::Async<void> connection(Connection *run, std::vector<int> failAt, bool abort)
{
    urt::signal::Signal ended = urt::signal::Signal::create();
    urt::signal::Signal abortSignal = urt::signal::Signal::create();
    auto make = [&](int position) -> urt::Async<TaskOutcome> {
        if (std::find(failAt.begin(), failAt.end(), position) != failAt.end())
            return failing("task " + std::to_string(position) + " failed");
        return forever(urt::test::DropProbe(run->dropped));
    };
    TaskHandle t0 = urt::rt::spawn(make(0));
    TaskHandle t1 = urt::rt::spawn(make(1));
    TaskHandle t2 = urt::rt::spawn(make(2));
    TaskHandle t3 = urt::rt::spawn(wait_for_abort(abortSignal.clone()));
    if (abort)
        abortSignal.raise();
    // Lets every stand-in reach its end before the supervisor first looks.
    for (int i = 0; i < 4; ++i)
        co_await urt::test::YieldNow{};
    auto supervisor = urt::rt::spawn(supervise_tunnel(std::move(t0), std::move(t1), std::move(t2), std::move(t3),
                                                      contextFor(run->reports), ended.clone()));
    co_await ended.wait();
    run->ended = true;
    for (int i = 0; i < 4; ++i)
        co_await urt::test::YieldNow{};
}

TEST(Supervisor, FailedTaskEndsTheConnectionWithItsText)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Error);
    Connection run;
    urt::test::runOnRuntime(connection(&run, {1, 2}, false), "RUZI PROXY");
    EXPECT_TRUE(run.ended);
    ASSERT_EQ(run.reports.calls.size(), 1u);
    EXPECT_EQ(run.reports.calls[0].first, 2);
    EXPECT_EQ(run.reports.calls[0].second, "task 1 failed");
    EXPECT_EQ(capture->messages("ruzi_proxy"),
              std::vector<std::string>{"Error in process_net_packets: Err(Custom { kind: Other, error: \"task 1 failed\" })"});
    EXPECT_EQ(run.dropped.load(), 1); // position 0; position 2 had already ended
}

TEST(Supervisor, AbortIsStatusTwoWithoutText)
{
    urt::log::test::ScopedCapture capture(urt::log::Level::Error);
    Connection run;
    urt::test::runOnRuntime(connection(&run, {}, true), "RUZI PROXY");
    ASSERT_EQ(run.reports.calls.size(), 1u);
    EXPECT_EQ(run.reports.calls[0], (std::pair<int, std::optional<std::string>>{2, std::nullopt}));
    EXPECT_EQ(capture->messages("ruzi_proxy"), std::vector<std::string>{"Connection aborted"});
    EXPECT_EQ(run.dropped.load(), 3);
}

} // namespace
