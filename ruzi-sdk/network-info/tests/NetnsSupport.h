#pragma once
// Helpers for tests that build networks in namespaces: running commands,
// entering a namespace for a scope, and the two-namespace set-up script.
#include "TestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace network_info::test {

inline std::string scriptDir()
{
    const char *dir = std::getenv("ZEMVO_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/ruzi-sdk/network-info/tests";
}

// Output and exit status of a shell command.
inline std::pair<std::string, int> run(const std::string &command)
{
    return urt::test::runCommand(command);
}

// Replaces every "{ns}" in the command with the namespace name.
inline std::string expand(std::string command, const std::string &ns)
{
    for (std::size_t at; (at = command.find("{ns}")) != std::string::npos;)
        command.replace(at, 4, ns);
    return command;
}

// Until a command prints something (bounded); false when it never did.
inline bool waitForOutput(const std::string &command)
{
    for (int i = 0; i < 400; ++i) {
        if (!run(command).first.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The calling thread is in the named namespace while this lives.
class InNamespace {
public:
    explicit InNamespace(const std::string &name)
        : self_(::open("/proc/self/ns/net", O_RDONLY)), target_(::open(("/var/run/netns/" + name).c_str(), O_RDONLY))
    {
        ok_ = self_ >= 0 && target_ >= 0 && ::setns(target_, CLONE_NEWNET) == 0;
    }
    ~InNamespace()
    {
        if (ok_)
            (void)::setns(self_, CLONE_NEWNET);
        ::close(self_);
        ::close(target_);
    }
    bool ok() const { return ok_; }

private:
    int self_, target_;
    bool ok_ = false;
};

// Two namespaces joined by veth pairs a0-b0 and a1-b1 (ni-netns.sh).
class NetnsPair {
public:
    NetnsPair(const std::string &name, bool slowDad = false) : name_(name)
    {
        auto [out, status] = run(scriptDir() + "/ni-netns.sh up " + name + (slowDad ? " slow-dad" : ""));
        ok_ = status == 0;
        error_ = out;
    }
    ~NetnsPair() { run(scriptDir() + "/ni-netns.sh down " + name_); }
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    const std::string &name() const { return name_; }
    // A router advertisement for the /64 out of b0 or b1; waits until the
    // machine side has formed an address from it.
    bool advertise(const std::string &link, const std::string &prefix, int preferred = 14400)
    {
        run("ip netns exec " + name_ + "r /usr/bin/python3 " + scriptDir() + "/send-ra.py " + link + " " + prefix +
            " " + std::to_string(preferred));
        return waitForOutput("ip -n " + name_ + " -6 -o addr show dev a" + link.substr(1) + " scope global");
    }

private:
    std::string name_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace network_info::test
