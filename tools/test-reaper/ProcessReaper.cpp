/*
 * Forks and execs one program, collects child exits, and then clears the process tree under itself
 * by reading /proc. The constructor must run before start(), because the signal mask and subreaper
 * setting it installs are what the waiting loops and the tree walk depend on. waitForTest()
 * returns at the program's own end, leaving other processes alone; stopDescendants() then signals
 * them and reaps until no child remains.
 */
#include "ProcessReaper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both the mask in the constructor and the wait set in waitForTest() are built from this list; a
// signal blocked but not waited for would just stay pending.
constexpr int kForwardedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The parent pid from /proc/<pid>/stat; the name field may hold spaces and
// parentheses, so the fields are read after its last ')'.
pid_t parentOf(pid_t pid)
{
    // The process may end before its entry is read; the result is then -1, a key the walk in
    // descendants() never reaches.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

std::string nameOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? std::to_string(pid) : name + " (" + std::to_string(pid) + ")";
}

// Time left as seconds and nanoseconds, so 2.5 s gives {2, 500000000}. A passed deadline gives {0,
// 0}, which reapUntilNoChildren() takes as time-out.
timespec remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

ProcessReaper::ProcessReaper(std::chrono::milliseconds grace)
    : m_grace(grace)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // SIGCHLD and the stop signals are taken synchronously (sigtimedwait),
    // so no handler runs between fork and exec and no child end is missed.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int sig : kForwardedSignals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool ProcessReaper::start(char *const argv[])
{
    int report[2];
    // A successful exec closes the child's write end, so the parent reads end of file; a failed
    // exec sends its errno instead.
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    m_test = fork();
    if (m_test < 0)
        return false;
    if (m_test == 0) {
        // The blocked mask survives fork and exec; without this reset the program would never
        // receive a forwarded SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(argv[0], argv);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // With its own copy open, the parent would never see end of file and the read would hang.
    close(report[1]);
    int error = 0;
    const bool failed = read(report[0], &error, sizeof error) == sizeof error;
    close(report[0]);
    if (failed) {
        waitpid(m_test, nullptr, 0);
        m_test = -1;
        // Set last, since close() and waitpid() may overwrite errno.
        errno = error;
        return false;
    }
    return true;
}

int ProcessReaper::waitForTest()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (int sig : kForwardedSignals)
        sigaddset(&set, sig);
    for (;;) {
        int status = 0;
        // Polls before sleeping: several exits can merge into one SIGCHLD, so reaping repeats
        // until nothing is ready. An exit after the poll leaves SIGCHLD pending, and sigwaitinfo()
        // returns at once.
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended == m_test)
            return status;
        if (ended > 0)
            continue; // an orphan of the test's tree
        siginfo_t info;
        const int sig = sigwaitinfo(&set, &info);
        if (sig > 0 && sig != SIGCHLD)
            kill(m_test, sig);
    }
}

std::vector<pid_t> ProcessReaper::descendants() const
{
    std::multimap<pid_t, pid_t> children;
    if (DIR *proc = opendir("/proc")) {
        while (const dirent *entry = readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && *end == '\0')
                children.emplace(parentOf(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue{getpid()};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

void ProcessReaper::signalAll(const std::vector<pid_t> &pids, int signal)
{
    for (pid_t pid : pids)
        kill(pid, signal);
}

bool ProcessReaper::reapUntilNoChildren(std::chrono::steady_clock::time_point deadline)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (;;) {
        pid_t ended;
        while ((ended = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        // ECHILD means the whole tree is gone, as orphans become children of this subreaper.
        if (ended < 0 && errno == ECHILD)
            return true;
        const timespec left = remaining(deadline);
        if (left.tv_sec == 0 && left.tv_nsec == 0)
            return false;
        sigtimedwait(&set, nullptr, &left);
    }
}

int ProcessReaper::stopDescendants()
{
    m_leftovers.clear();
    // Names are read before signalling, while the /proc entries still exist.
    const std::vector<pid_t> first = descendants();
    for (pid_t pid : first)
        m_leftovers.push_back(nameOf(pid));
    if (first.empty())
        return 0;
    signalAll(first, SIGTERM);
    if (!reapUntilNoChildren(std::chrono::steady_clock::now() + m_grace)) {
        // Those that ignored the request, and any they started meanwhile.
        for (int round = 0; round < 5 && !descendants().empty(); ++round) {
            signalAll(descendants(), SIGKILL);
            // Returns early once no child is left; five rounds bound this phase to about ten
            // seconds.
            reapUntilNoChildren(std::chrono::steady_clock::now() + std::chrono::seconds(2));
        }
    }
    return static_cast<int>(first.size());
}
