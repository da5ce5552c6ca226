#pragma once
// A helper process of a test that says it is ready by creating <dir>/ready:
// started with its arguments, waited for (bounded), killed and reaped when
// destroyed, its work folder removed.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace ruzi::test {

// Starts a helper that is killed when the test process dies, even by a
// crash, and whose output goes to /dev/null (so it never holds the test's
// pipes open). -1 when it cannot be started.
inline pid_t spawnHelper(std::vector<std::string> argv)
{
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// A helper without a readiness file (socat, http.server): killed and
// reaped when destroyed.
class Helper {
public:
    explicit Helper(std::vector<std::string> argv) : m_pid(spawnHelper(std::move(argv))) {}
    Helper(const Helper &) = delete;
    ~Helper()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid;
};

class ReadyProcess {
public:
    ReadyProcess()
    {
        char tmpl[] = "/tmp/ruzi-peer-XXXXXX";
        m_dir = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ReadyProcess(const ReadyProcess &) = delete;
    ~ReadyProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    const std::string &dir() const { return m_dir; }

    // A script from the source tree, run by the Debian interpreter.
    static std::string sourcePath(const std::string &relative)
    {
        return std::string(std::getenv("ZEMVO_SOURCE_DIR")) + "/" + relative;
    }

    void start(std::vector<std::string> argv)
    {
        std::string what = argv.size() > 1 ? argv[1] : argv[0];
        m_pid = spawnHelper(std::move(argv));
        for (int i = 0; i < 1000 && !std::filesystem::exists(m_dir + "/ready"); ++i) {
            int status;
            if (m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(std::filesystem::exists(m_dir + "/ready")) << what << " did not start";
    }

private:
    std::string m_dir;
    pid_t m_pid = -1;
};

} // namespace ruzi::test
