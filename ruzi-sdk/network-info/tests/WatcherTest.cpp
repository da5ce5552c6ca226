// The change notifier and the network watcher in a namespace of their own:
// real address changes through rtnetlink, a real runtime thread (root only;
// skipped otherwise).
#include "NetnsSupport.h"

#include "TestSupport.h"
#include "network_info/ChangeNotifier.h"
#include "network_info/NetworkWatcher.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace network_info;
using namespace network_info::test;
using namespace std::chrono_literals;

namespace {

std::string uniqueName(const char *tag)
{
    return "nw" + std::to_string(getpid() % 100000) + tag;
}

bool eventually(const std::function<bool()> &condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

TEST(ChangeNotifierTest, keepsAChangeThatComesBetweenWaits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    NetnsPair net(uniqueName("k"));
    ASSERT_TRUE(net.ok()) << net.error();
    InNamespace inside(net.name());
    ASSERT_TRUE(inside.ok());
    auto created = ChangeNotifier::create();
    ASSERT_TRUE(std::holds_alternative<ChangeNotifier>(created));
    ChangeNotifier &notifier = std::get<ChangeNotifier>(created);

    // A second arming cancels the first wait.
    auto first = notifier.wait();
    auto second = notifier.wait();
    auto cancelled = [](urt::rt::oneshot::Receiver<urt::Unit> r) -> urt::Async<bool> {
        auto out = co_await urt::test::withTimeout(std::move(r), 2s);
        co_return out.has_value() && !out->has_value();
    };
    EXPECT_TRUE(urt::test::runOnRuntime(cancelled(std::move(first))));
    { auto gone = std::move(second); }

    // No wait armed: the change is kept, and the next wait completes at once.
    ASSERT_EQ(run("ip -n " + net.name() + " addr add 10.63.0.2/24 dev a1").second, 0);
    ASSERT_TRUE(eventually([&] { return notifier.hasPendingChange(); })) << "the change was lost";
    auto sent = [](urt::rt::oneshot::Receiver<urt::Unit> r) -> urt::Async<bool> {
        auto out = co_await urt::test::withTimeout(std::move(r), 2s);
        co_return out.has_value() && out->has_value();
    };
    EXPECT_TRUE(urt::test::runOnRuntime(sent(notifier.wait())));
    EXPECT_FALSE(notifier.hasPendingChange());
}

TEST(NetworkWatcherTest, raisesOnceForTheChosenLinkOnlyAndStopsCleanly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    NetnsPair net(uniqueName("w"));
    ASSERT_TRUE(net.ok()) << net.error();
    const std::string ns = net.name();
    for (const char *command : {"ip -n {ns} addr add 10.61.0.2/24 dev a0", "ip -n {ns} addr add 10.62.0.2/24 dev a1",
                                "ip -n {ns} route add default via 10.61.0.1 dev a0"})
        ASSERT_EQ(run(expand(command, ns)).second, 0) << command;

    std::shared_ptr<SharedNetworkInfo> shared;
    std::optional<urt::rt::MicroRT> runtime;
    std::optional<urt::rt::RuntimeThread> thread;
    std::atomic<int> raised{0};
    {
        InNamespace inside(ns);  // the runtime thread and the notifier's thread live in the namespace
        ASSERT_TRUE(inside.ok());
        auto first = select_network_interface();
        ASSERT_TRUE(std::holds_alternative<NetworkInfo>(first));
        shared = std::make_shared<SharedNetworkInfo>(std::get<NetworkInfo>(first));
        auto created = urt::rt::MicroRT::create();
        ASSERT_TRUE(created.ok());
        runtime.emplace(std::move(*created));
        auto started = runtime->start("RUZI PROXY");
        ASSERT_TRUE(started.ok());
        thread.emplace(std::move(*started));
    }
    urt::signal::Signal changed = urt::signal::Signal::create();
    auto listener = [](urt::signal::Signal s, std::atomic<int> *count) -> urt::Async<void> {
        for (;;) {
            co_await s.wait();
            count->fetch_add(1);
        }
    };
    { auto h = urt::rt::spawnOn(runtime->core(), network_watcher(shared, changed.clone())); }
    { auto h = urt::rt::spawnOn(runtime->core(), listener(changed.clone(), &raised)); }

    auto chosenV4 = [&] { return shared->get().ipv4 ? shared->get().ipv4->address.toString() : std::string("none"); };
    struct Step {
        const char *command;
        int raisesAfter;        // total raises once the step has been seen
        const char *chosen;     // the chosen IPv4 address then
    };
    const Step steps[] = {
        {"ip -n {ns} addr add 10.62.0.7/24 dev a1", 0, "10.61.0.2"},  // an unrelated link
        {"ip -n {ns} addr change 10.61.0.2/24 dev a0 preferred_lft 0", 1, "none"},  // deprecated: unusable
        {"ip -n {ns} addr add 10.62.0.8/24 dev a1", 1, "none"},                    // unrelated again
        {"ip -n {ns} addr change 10.61.0.2/24 dev a0 preferred_lft forever", 2, "10.61.0.2"},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(run(expand(step.command, ns)).second, 0) << step.command;
        if (step.raisesAfter == raised.load() && chosenV4() == step.chosen)
            continue;  // an unrelated step: what follows shows it raised nothing
        ASSERT_TRUE(eventually([&] { return chosenV4() == step.chosen && raised.load() >= step.raisesAfter; }))
            << step.command << ": chosen " << chosenV4();
        EXPECT_EQ(raised.load(), step.raisesAfter) << step.command;
    }

    // Stopping the runtime destroys the watcher mid-wait; later changes reach
    // nothing that was freed.
    auto stopper = []() -> urt::Async<void> {
        urt::rt::stop();
        co_return;
    };
    { auto h = urt::rt::spawnOn(runtime->core(), stopper()); }
    EXPECT_TRUE(thread->join().ok());
    ASSERT_EQ(run(expand("ip -n {ns} addr add 10.61.0.9/24 dev a0", ns)).second, 0);
    EXPECT_EQ(raised.load(), 2);
}
