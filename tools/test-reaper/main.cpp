// zemvo-test-reaper: runs a test and stops what it leaves running.
//
//   zemvo-test-reaper <program> [arguments...]
//
// Exits as the test did (the same code, or the same signal). The grace
// period before leftovers are killed is ZEMVO_REAPER_GRACE_MS (default 3000).
#include "ProcessReaper.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

std::chrono::milliseconds graceFromEnvironment()
{
    const char *value = std::getenv("ZEMVO_REAPER_GRACE_MS");
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    return std::chrono::milliseconds(ms > 0 ? ms : 3000);
}

[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // The test's own crash already wrote its core, if any.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    ProcessReaper reaper(graceFromEnvironment());
    if (!reaper.start(argv + 1)) {
        std::fprintf(stderr, "zemvo-test-reaper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return 127;
    }
    const int status = reaper.waitForTest();
    if (reaper.stopDescendants() > 0) {
        std::fprintf(stderr, "zemvo-test-reaper: the test left running:");
        for (const auto &name : reaper.leftovers())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "; stopped.\n");
    }
    endAs(status);
}
