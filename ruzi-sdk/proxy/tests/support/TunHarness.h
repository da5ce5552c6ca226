#pragma once
// A network namespace holding the far end of a TUN device whose near end (the
// descriptor) stays with the test: what the stack sends is written to it and
// arrives at the namespace's kernel, and the kernel's answers are read from
// it. The namespace has 10.77.0.1/24 and fd00:77::1/64 on the TUN (MTU 1280)
// and runs tests/support/ns_server.py; the stack takes 10.77.0.2 and
// fd00:77::2. Needs root; or, run by support/own-namespace.sh, a user and
// network namespace of the test's own, which then holds the TUN device and
// its far end together.
#include "net/SocketAddress.h"

#include <memory>
#include <string>

namespace urt::test {
class Peer;
}

namespace proxy::test {

class TunHarness {
public:
    // Whether this process may create namespaces and TUN devices; when not,
    // *why tells what is missing.
    static bool available(std::string *why = nullptr);
    TunHarness();
    ~TunHarness();
    TunHarness(const TunHarness &) = delete;

    bool ok() const { return fd_ >= 0 && serverReady_; }
    int fd() const { return fd_; }
    const std::string &ns() const { return ns_; }

    static urt::net::IpAddress stackV4();
    static urt::net::IpAddress stackV6();
    static urt::net::SocketAddress serverTcp(bool v6 = false);
    static urt::net::SocketAddress serverUdp(bool v6 = false);

private:
    bool own_ = false; // in the test's own namespace: no named one
    std::string ns_;   // the named namespace (empty in the test's own)
    std::string device_;
    int fd_ = -1;
    bool serverReady_ = false;
    std::unique_ptr<urt::test::Peer> server_;
};

}  // namespace proxy::test
