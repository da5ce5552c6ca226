// The test launcher against real process trees: a test that ends (well or by
// a crash) while a detached fixture still holds its output must not keep the
// output open, and must be reported as it ended.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ReaperRun
{
    int status = 0;
    std::string output;
    bool reachedEnd = false;
};

class ReaperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/zemvo-reaper-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_pidFile = m_folder + "/leftover.pid";
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    // Starts the launcher on `sh -c script`; onStarted runs with the
    // launcher's pid once the first output line has arrived.
    ReaperRun run(const std::string &script, const char *grace = "300",
            const std::function<void(pid_t)> &onStarted = {})
    {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            setenv("ZEMVO_REAPER_GRACE_MS", grace, 1);
            setenv("PIDFILE", m_pidFile.c_str(), 1);
            const char *reaper = std::getenv("ZEMVO_TEST_REAPER");
            execl(reaper, reaper, "/bin/sh", "-c", script.c_str(), nullptr);
            _exit(126);
        }
        close(out[1]);
        ReaperRun result;
        // The safety net only; every case ends in well under a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        bool told = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{out[0], POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) {
                result.reachedEnd = got == 0;
                break;
            }
            result.output.append(buffer, static_cast<size_t>(got));
            if (!told && onStarted && result.output.find('\n') != std::string::npos) {
                told = true;
                onStarted(pid);
            }
        }
        close(out[0]);
        if (!result.reachedEnd)
            kill(pid, SIGKILL);
        waitpid(pid, &result.status, 0);
        return result;
    }

    pid_t leftoverPid() const
    {
        std::ifstream file(m_pidFile);
        pid_t pid = -1;
        file >> pid;
        return pid;
    }

    static bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

    std::string m_folder;
    std::string m_pidFile;
};

// A detached process that keeps the output and waits; it writes its pid
// first so the test knows whom to look for. `ignoreStop` makes it ignore
// SIGTERM, as a hung fixture might.
std::string leftover(bool ignoreStop)
{
    const std::string trap = ignoreStop ? R"(trap "" TERM; )" : "";
    return "setsid sh -c '" + trap +
           R"(echo $$ > "$PIDFILE.tmp"; mv "$PIDFILE.tmp" "$PIDFILE"; exec sleep 600' & )"
           R"(while [ ! -s "$PIDFILE" ]; do sleep 0.01; done; )";
}

struct Case
{
    const char *name;
    std::string script;
    bool signalled;
    int code; // exit code, or the signal
};

TEST_F(ReaperTest, endsAsTheTestEndedAndStopsWhatItLeft)
{
    const Case cases[] = {
        {"exit code", leftover(false) + "exit 3", false, 3},
        {"success", leftover(false) + "exit 0", false, 0},
        {"crash", leftover(false) + "ulimit -c 0; kill -SEGV $$", true, SIGSEGV},
        {"abort", leftover(false) + "ulimit -c 0; kill -ABRT $$", true, SIGABRT},
        {"fixture ignores SIGTERM", leftover(true) + "exit 1", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(m_pidFile.c_str());
        const ReaperRun result = run(c.script);
        EXPECT_TRUE(result.reachedEnd) << "the output stayed open";
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(result.status));
            EXPECT_EQ(WTERMSIG(result.status), c.code);
        } else {
            ASSERT_TRUE(WIFEXITED(result.status));
            EXPECT_EQ(WEXITSTATUS(result.status), c.code);
        }
        EXPECT_TRUE(gone(leftoverPid())) << "the leftover " << leftoverPid() << " still runs";
    }
}

TEST_F(ReaperTest, aProgramThatCannotStartIsReported)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        const char *reaper = std::getenv("ZEMVO_TEST_REAPER");
        execl(reaper, reaper, "/nonexistent/program", nullptr);
        _exit(126);
    }
    close(out[1]);
    std::string error;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        error.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_NE(error.find("cannot start /nonexistent/program"), std::string::npos) << error;
}

TEST_F(ReaperTest, aStopRequestReachesTheTest)
{
    // CTest ends a test that ran out of time with SIGTERM first.
    const std::string script = "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done";
    const ReaperRun result = run(script, "300", [](pid_t reaper) { kill(reaper, SIGTERM); });
    EXPECT_TRUE(result.reachedEnd);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 7);
}

} // namespace
