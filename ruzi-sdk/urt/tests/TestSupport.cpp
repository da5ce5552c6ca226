/*
 * Runs child processes and picks ports for tests. A peer runs in the background until wait() or
 * its destructor reaps it, while runCommand() blocks until its command's output ends. A failed
 * spawn or port search records a test failure and carries on, leaving pid -1 or port 0.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace urt::test {

Peer::Peer(std::vector<std::string> argv)
{
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    // posix_spawnp finds the end of the argument list by this null; the other pointers borrow from
    // argv's strings.
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
        pid_ = -1;
    EXPECT_GT(pid_, 0) << "cannot start " << argv[0];
}

Peer::~Peer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

int Peer::wait()
{
    int status = -1;
    // Clearing the pid once reaped keeps the destructor from signalling a process that has since
    // reused it. The status stays in waitpid's encoding: exit code 3 arrives as 768.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
        pid_ = -1;
    return status;
}

std::pair<std::string, int> runCommand(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return {"", -1};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

uint16_t freeLoopbackPort(int type)
{
    // Below the kernel's ephemeral range, so a listener that another test
    // binds to port 0 cannot take the port between our probe and the peer's
    // bind; random, so parallel tests rarely pick the same one.
    static std::atomic<unsigned> salt{static_cast<unsigned>(::getpid()) * 7919u};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Stays within 20000 to 29999; each step adds 4729 modulo 10000, so 20000 leads to 24729,
        // then 29458.
        auto port = static_cast<uint16_t>(20000 + (salt.fetch_add(104729u) % 10000u));
        int fd = ::socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    ADD_FAILURE() << "no free loopback port";
    return 0;
}

}  // namespace urt::test
