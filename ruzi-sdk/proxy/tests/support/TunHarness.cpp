#include "support/TunHarness.h"

#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace proxy::test {

namespace {

bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string sourceDir()
{
    const char *dir = std::getenv("ZEMVO_SOURCE_DIR");
    return dir ? dir : ZEMVO_SOURCE_DIR_DEFAULT;  // benchmarks run without the test environment
}

std::string python()
{
    const char *p = std::getenv("ZEMVO_PYTHON3");
    return p && *p ? p : "/usr/bin/python3";
}

// Set by support/own-namespace.sh: this process runs in a user and network
// namespace made for it alone, where named namespaces cannot be mounted.
bool inOwnNamespace()
{
    const char *own = std::getenv("RUZI_TUN_OWN_NAMESPACE");
    return own && std::string(own) == "1";
}

}  // namespace

bool TunHarness::available(std::string *why)
{
    std::string reason;
    if (const char *given = std::getenv("RUZI_TUN_SKIP_REASON"); given && *given)
        reason = given;
    else if (::geteuid() != 0)
        reason = "not root, and not run in a namespace of its own (support/own-namespace.sh)";
    else if (::access("/dev/net/tun", R_OK | W_OK) != 0)
        reason = "/dev/net/tun is missing or not usable";
    if (why)
        *why = reason;
    return reason.empty();
}

TunHarness::TunHarness()
{
    static std::atomic<int> counter{0};
    std::string id = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    own_ = inOwnNamespace();
    ns_ = own_ ? std::string() : "ztun-" + id;
    device_ = "zt" + std::to_string(::getpid() % 100000) + "x" + std::to_string(counter.load());
    if (own_ ? !run("ip link set lo up") : !run("ip netns add " + ns_))
        return;
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return;
    ifreq request{};
    // with a virtio-net header on each packet, so the rig's writer can hand
    // the kernel joined TCP segments (support/TcpCoalescer)
    request.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
    device_.copy(request.ifr_name, IFNAMSIZ - 1);
    if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The kernel may hand over a TCP burst as one packet and leave its
    // checksums to us, as to a NIC that segments: it is spared the far end's
    // per-segment work, which a real far end does on its own machine, and
    // the rig's reader cuts the burst back into the link's packets.
    (void)::ioctl(fd_, TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // In a namespace of its own the device stays where it was made.
    std::string in = own_ ? "ip " : "ip -n " + ns_ + " ";
    // Its queue towards the rig's reader holds a 1 MiB window's burst of
    // 1,240-byte segments (the default 500 packets drop part of one).
    bool configured = (own_ || run("ip link set " + device_ + " netns " + ns_)) &&
                      run(in + "link set lo up") && run(in + "link set " + device_ + " mtu 1280 txqueuelen 4096 up") &&
                      run(in + "addr add 10.77.0.1/24 dev " + device_) &&
                      run(in + "addr add fd00:77::1/64 dev " + device_ + " nodad");
    if (!configured)
        return;
    std::string ready = "/tmp/" + ns_ + ".ready";
    ::unlink(ready.c_str());
    std::vector<std::string> serve{python(), sourceDir() + "/ruzi-sdk/proxy/tests/support/ns_server.py", ready};
    if (!own_)
        serve.insert(serve.begin(), {"ip", "netns", "exec", ns_});
    server_ = std::make_unique<urt::test::Peer>(serve);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::access(ready.c_str(), F_OK) == 0) {
            serverReady_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::unlink(ready.c_str());
}

TunHarness::~TunHarness()
{
    server_.reset();
    if (fd_ >= 0)
        ::close(fd_); // the device and its addresses go with it
    if (!own_)
        run("ip netns del " + ns_);
}

urt::net::IpAddress TunHarness::stackV4() { return *urt::net::IpAddress::parse("10.77.0.2"); }
urt::net::IpAddress TunHarness::stackV6() { return *urt::net::IpAddress::parse("fd00:77::2"); }

urt::net::SocketAddress TunHarness::serverTcp(bool v6)
{
    return *urt::net::SocketAddress::parse(v6 ? "[fd00:77::1]:9000" : "10.77.0.1:9000");
}

urt::net::SocketAddress TunHarness::serverUdp(bool v6)
{
    return *urt::net::SocketAddress::parse(v6 ? "[fd00:77::1]:9007" : "10.77.0.1:9007");
}

}  // namespace proxy::test
