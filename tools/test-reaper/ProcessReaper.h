#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a test program as this process's child and, once it has ended, stops
// whatever it left behind. This process is the child subreaper of the whole
// tree, so a fixture that detached itself (a server started in the
// background, a bus daemon that forked) is reparented here rather than to
// init, and can be found and stopped. Without this a test that crashed leaves
// its fixtures holding the output pipe, and CTest waits for them until the
// test's time-out.
class ProcessReaper
{
public:
    explicit ProcessReaper(std::chrono::milliseconds grace);

    // Starts argv[0] with the given arguments; false with errno set when the
    // program cannot be started at all.
    bool start(char *const argv[]);

    // Waits for the test program, reaping orphans on the way. Signals that
    // ask this process to stop are passed on to the test program.
    int waitForTest();

    // Asks every remaining descendant to stop (SIGTERM), waits up to the
    // grace period, then kills those still running. Returns how many there
    // were.
    int stopDescendants();

    // The names of the processes the last stopDescendants() found.
    const std::vector<std::string> &leftovers() const { return m_leftovers; }

private:
    std::vector<pid_t> descendants() const;
    void signalAll(const std::vector<pid_t> &pids, int signal);
    bool reapUntilNoChildren(std::chrono::steady_clock::time_point deadline);

    std::chrono::milliseconds m_grace;
    pid_t m_test = -1;
    std::vector<std::string> m_leftovers;
};
