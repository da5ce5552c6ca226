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

}  // namespace

bool TunHarness::available() { return ::geteuid() == 0 && ::access("/dev/net/tun", R_OK | W_OK) == 0; }

TunHarness::TunHarness()
{
    static std::atomic<int> counter{0};
    std::string id = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ns_ = "ztun-" + id;
    device_ = "zt" + std::to_string(::getpid() % 100000) + "x" + std::to_string(counter.load());
    if (!run("ip netns add " + ns_))
        return;
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return;
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    device_.copy(request.ifr_name, IFNAMSIZ - 1);
    if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    std::string in = "ip -n " + ns_ + " ";
    bool configured = run("ip link set " + device_ + " netns " + ns_) &&
                      run(in + "link set lo up") && run(in + "link set " + device_ + " mtu 1280 up") &&
                      run(in + "addr add 10.77.0.1/24 dev " + device_) &&
                      run(in + "addr add fd00:77::1/64 dev " + device_ + " nodad");
    if (!configured)
        return;
    std::string ready = "/tmp/" + ns_ + ".ready";
    ::unlink(ready.c_str());
    server_ = std::make_unique<urt::test::Peer>(std::vector<std::string>{
        "ip", "netns", "exec", ns_, python(), sourceDir() + "/ruzi-sdk/proxy/tests/support/ns_server.py", ready});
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
        ::close(fd_);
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
