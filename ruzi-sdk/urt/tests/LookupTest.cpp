// Name lookups: literals, the system resolver ("localhost" from the hosts
// file), names served by a real dnsmasq in a private network namespace, the
// cancellation of a pending lookup, and the DNS64 filter.
#include "TestSupport.h"

#include "dns/AddressList.h"
#include "dns/Lookup.h"
#include "rt/Spawn.h"
#include "signal/Signal.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

using namespace urt;
using namespace urt::test;
using dns::windows::Lookup;
using dns::windows::LookupState;
using net::AddressList;
using net::IpAddress;

namespace {

IpAddress ip(const char *text)
{
    return *IpAddress::parse(text);
}

Async<Result<AddressList>> resolve(std::string host)
{
    Lookup lookup = Lookup::create(std::move(host));
    co_return co_await lookup;
}

bool contains(const AddressList &list, const IpAddress &a)
{
    return std::find(list.begin(), list.end(), a) != list.end();
}

constexpr const char *kInNamespace = "ZEMVO_URT_DNS_NETNS";

}  // namespace

TEST(Lookup, addressLiteralsAreAnsweredAtTheFirstPoll)
{
    auto body = []() -> Async<std::vector<std::pair<bool, AddressList>>> {
        std::vector<std::pair<bool, AddressList>> out;
        for (const char *text : {"127.0.0.1", "::1", "2001:db8::7"}) {
            Lookup lookup = Lookup::create(text);
            PollOnce<Lookup> once{lookup};
            co_await once;
            std::pair<bool, AddressList> row{once.ready, {}};
            if (once.ready) {
                Result<AddressList> r = co_await lookup;  // polled again: same answer
                if (r)
                    row.second = r.value();
            }
            out.push_back(row);
        }
        co_return out;
    };
    auto rows = runOnRuntime(body());
    ASSERT_EQ(rows.size(), 3u);
    const char *expected[] = {"127.0.0.1", "::1", "2001:db8::7"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].first) << expected[i];
        EXPECT_EQ(rows[i].second, AddressList{ip(expected[i])}) << expected[i];
    }
}

TEST(Lookup, localhostResolvesThroughTheSystemResolver)
{
    int64_t before = LookupState::liveCount();
    Result<AddressList> r = runOnRuntime(resolve("localhost"));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE(contains(r.value(), ip("127.0.0.1")));
    // The resolver thread may still hold its reference for a moment.
    for (int i = 0; i < 200 && LookupState::liveCount() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(LookupState::liveCount(), before);
}

TEST(Lookup, namesServedByALocalDnsmasq)
{
    if (std::getenv(kInNamespace))
        GTEST_SKIP() << "runs the namespace cases only";
    if (::geteuid() != 0 || std::system("unshare --net --mount true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root to create a network namespace for dnsmasq";
    std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    char exe[4096] = {};
    ASSERT_GT(::readlink(self.c_str(), exe, sizeof exe - 1), 0);
    std::string script = std::string(std::getenv("ZEMVO_SOURCE_DIR")) + "/ruzi-sdk/urt/tests/dns-netns.sh";
    std::string work = ::testing::TempDir() + "urt-dns-" + std::to_string(::getpid());
    std::string command = "unshare --net --mount sh " + script + " " + work + " env " + kInNamespace + "=1 " +
                          exe + " --gtest_filter='LookupInNamespace.*'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class LookupInNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kInNamespace))
            GTEST_SKIP() << "runs inside the namespace that Lookup.namesServedByALocalDnsmasq creates";
    }
};

TEST_F(LookupInNamespace, nameResolvesToBothFamilies)
{
    Result<AddressList> r = runOnRuntime(resolve("tunnel.zemvo.test"), "RUZI API");
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE(contains(r.value(), ip("127.10.20.30")));
    EXPECT_TRUE(contains(r.value(), ip("2001:db8::1e")));
}

TEST_F(LookupInNamespace, bracketsAndPortsAreNotLiteralsAndFailAsLookups)
{
    for (const char *text : {"[::1]", "127.0.0.1:80", "no-such-name.zemvo.test"}) {
        Result<AddressList> r = runOnRuntime(resolve(text));
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().kind(), IoError::Kind::Other);
        EXPECT_EQ(r.error().message().rfind("GetAddrInfoExW error ", 0), 0u) << r.error().message();
    }
}

TEST_F(LookupInNamespace, destroyingAPendingLookupCancelsItAndLeaksNothing)
{
    // The failed lookups of the test before may still be held by their
    // resolver threads; counting from there would see them go as well.
    for (int i = 0; i < 1000 && LookupState::liveCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int64_t before = LookupState::liveCount();
    ASSERT_EQ(before, 0);
    signal::Signal resume = signal::Signal::create();
    std::promise<rt::RuntimeCore *> runtime;
    auto body = [](signal::Signal s, std::promise<rt::RuntimeCore *> *core) -> Async<std::pair<bool, int>> {
        core->set_value(rt::currentRuntimeOrFatal());
        auto raced = co_await withTimeout(Lookup::create("slow.zemvo.test"), 50ms);
        bool timedOut = !raced.has_value();  // the lookup was destroyed here
        int polls = 0;
        auto wait = s.wait();
        Counted<decltype(wait)> counted{wait, polls};
        co_await counted;
        co_return std::pair<bool, int>(timedOut, polls);
    };
    std::future<rt::RuntimeCore *> core = runtime.get_future();
    std::thread watcher([&] {
        // The resolver gives up after its one-second time-out; then the late
        // completion frees the shared state.
        for (int i = 0; i < 1000 && LookupState::liveCount() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < 1000 && LookupState::liveCount() != before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A wrong wake by that completion is queued before the state goes.
        // A task spawned now and woken once is polled after every wake
        // queued before its own, so once it finishes, such a wake has been
        // counted; raising the resume earlier could merge the two wakes.
        std::promise<void> passed;
        auto marker = [](std::promise<void> *done) -> Async<void> {
            co_await YieldNow{};
            done->set_value();
        };
        if (core.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            { auto detached = rt::spawnOn(core.get(), marker(&passed)); }
            passed.get_future().wait_for(std::chrono::seconds(10));
        }
        resume.raise();
    });
    auto [timedOut, polls] = runOnRuntime(body(resume.clone(), &runtime));
    watcher.join();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(LookupState::liveCount(), before);
    EXPECT_EQ(polls, 2);  // the cancelled completion woke nobody
}

struct Dns64Case {
    const char *name;
    std::vector<const char *> in;
    const char *prefix;
    std::vector<const char *> out;
};

class Dns64Filter : public ::testing::TestWithParam<Dns64Case> {};

TEST_P(Dns64Filter, dropsOnlySynthesisedAddresses)
{
    const Dns64Case &c = GetParam();
    AddressList list;
    for (const char *a : c.in)
        list.push_back(ip(a));
    AddressList expected;
    for (const char *a : c.out)
        expected.push_back(ip(a));
    std::array<uint8_t, 16> prefix = ip(c.prefix).v6Bytes();
    EXPECT_EQ(dns::dropDns64Addresses(list, prefix), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dns64Filter,
    ::testing::Values(
        Dns64Case{"noPrefixKeepsAll", {"64:ff9b::102:304", "1.2.3.4"}, "::", {"64:ff9b::102:304", "1.2.3.4"}},
        Dns64Case{"wellKnownPrefix",
                  {"64:ff9b::102:304", "1.2.3.4", "2001:db8::1", "64:ff9b::a0b:c0d", "5.6.7.8"},
                  "64:ff9b::",
                  {"1.2.3.4", "2001:db8::1", "5.6.7.8"}},
        // Genuine addresses that only look alike stay: a second byte 0x44
        // (a capital letter in ASCII) and a difference in the twelfth byte.
        Dns64Case{"lookAlikesStay", {"44:ff9b::1", "64:ff9b::1:0:1"}, "64:ff9b::", {"44:ff9b::1", "64:ff9b::1:0:1"}},
        Dns64Case{"networkSpecificPrefix",
                  {"2001:db8:64::c000:201", "2001:db8:64:0:0:1::1", "192.0.2.1"},
                  "2001:db8:64::",
                  {"2001:db8:64:0:0:1::1", "192.0.2.1"}},
        Dns64Case{"allSynthesisedBecomesEmpty", {"64:ff9b::1", "64:ff9b::2"}, "64:ff9b::", {}}),
    [](const ::testing::TestParamInfo<Dns64Case> &info) { return info.param.name; });

TEST(Dns64Filter, unspecifiedAddresses)
{
    EXPECT_EQ(net::unspecifiedAddressV4().toString(), "0.0.0.0:0");
    EXPECT_EQ(net::unspecifiedAddressV6().toString(), "[::]:0");
}
