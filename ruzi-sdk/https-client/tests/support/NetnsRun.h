#pragma once
// Test cases that need a network namespace of their own (port 443 on both
// loopback addresses, a private /etc/hosts) run in a second process of the
// same test binary: an outer case starts it under `unshare --net --mount`
// with a gtest filter, the inner cases skip themselves everywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ruzi::test {

inline constexpr const char *kInNetns = "RUZI_TEST_IN_NETNS";

inline bool inNetns()
{
    return std::getenv(kInNetns) != nullptr;
}

inline bool canCreateNetns()
{
    return ::geteuid() == 0 && std::system("unshare --net --mount true >/dev/null 2>&1") == 0;
}

// The hosts file every namespace run starts from.
inline std::string baseHosts()
{
    return "127.0.0.1 localhost\n::1 localhost\n";
}

// Runs the cases matching `filter` in a fresh namespace whose /etc/hosts is
// `hosts`; the outer case fails when any inner case fails.
inline void runInNetns(const std::string &filter, const std::string &hosts)
{
    if (inNetns())
        GTEST_SKIP() << "already inside the namespace";
    if (!canCreateNetns())
        GTEST_SKIP() << "needs root to create a network namespace";
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string hostsPath = ::testing::TempDir() + "ruzi-hosts-" + std::to_string(::getpid());
    std::ofstream(hostsPath) << hosts;
    std::string script =
        std::string(std::getenv("ZEMVO_SOURCE_DIR")) + "/ruzi-sdk/https-client/tests/support/netns-run.sh";
    std::string command = "unshare --net --mount sh " + script + " " + hostsPath + " env " + kInNetns + "=1 " + exe
                          + " --gtest_filter='" + filter + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(hostsPath.c_str());
}

} // namespace ruzi::test

// Skips an inner case outside its namespace.
#define RUZI_REQUIRE_NETNS()                                                                                           \
    do {                                                                                                               \
        if (!::ruzi::test::inNetns())                                                                                  \
            GTEST_SKIP() << "runs inside the namespace its outer case creates";                                        \
    } while (0)
