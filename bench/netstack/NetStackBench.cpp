// Bulk TCP through the user-space stack and the translation (loopback client,
// lwIP, a TUN into a network namespace) against the kernel's own TCP over a
// veth pair into the same namespace, to the same server there. Prints the
// Gbit/s of both paths and their ratio, upload and download, medians of
// interleaved runs. Needs root (skips otherwise). Arguments for a quick look:
// megabytes, rounds and, to see whether the window limits the stack, the
// stack's socket buffer (window) in KiB, 64 by default.
#include "BenchTiming.h"
#include "support/TranslationRig.h"
#include "support/TunHarness.h"

#include "TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kPort = 9100;
std::size_t kBytes = 64u << 20;
int kRounds = 5;
std::size_t kStackBuffer = 65536;

bool sendAll(int fd, const void *data, std::size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The server in the namespace: 'U' reads to the end and answers the count;
// 'D' and an 8-byte count sends that many bytes and closes.
void serveOne(int fd)
{
    std::vector<char> buffer(1 << 18, 'z');
    char mode = 0;
    if (::recv(fd, &mode, 1, MSG_WAITALL) != 1)
        return (void)::close(fd);
    if (mode == 'U') {
        uint64_t total = 0;
        for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            total += static_cast<uint64_t>(n);
        sendAll(fd, &total, sizeof total);
    } else {
        uint64_t want = 0;
        ::recv(fd, &want, sizeof want, MSG_WAITALL);
        while (want > 0) {
            std::size_t n = std::min<uint64_t>(want, buffer.size());
            if (!sendAll(fd, buffer.data(), n))
                break;
            want -= n;
        }
        ::shutdown(fd, SHUT_WR);
        char end;
        ::recv(fd, &end, 1, 0);
    }
    ::close(fd);
}

int serve()
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0)
        return 1;
    for (;;) {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0)
            std::thread(serveOne, fd).detach();
    }
}

int connectTo(const char *ip, uint16_t port, const std::string &device = {})
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!device.empty() &&
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size())) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gbit/s of one transfer of kBytes, or 0 when it failed.
double transfer(const char *ip, uint16_t port, bool upload, const std::string &device = {})
{
    std::vector<char> buffer(1 << 18, 'u');
    auto start = Clock::now();
    int fd = connectTo(ip, port, device);
    if (fd < 0)
        return 0;
    uint64_t moved = 0;
    if (upload) {
        char mode = 'U';
        bool ok = sendAll(fd, &mode, 1);
        for (std::size_t left = kBytes; ok && left > 0;) {
            std::size_t n = std::min(left, buffer.size());
            ok = sendAll(fd, buffer.data(), n);
            left -= n;
        }
        ::shutdown(fd, SHUT_WR);
        if (!ok || ::recv(fd, &moved, sizeof moved, MSG_WAITALL) != sizeof moved)
            moved = 0;
    } else {
        char request[9] = {'D'};
        uint64_t want = kBytes;
        std::memcpy(request + 1, &want, sizeof want);
        sendAll(fd, request, sizeof request);
        for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            moved += static_cast<uint64_t>(n);
    }
    ::close(fd);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return moved == kBytes ? kBytes * 8.0 / seconds / 1e9 : 0;
}


bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--serve")
        return serve();
    if (argc > 2) {  // a quick look: megabytes, rounds [, stack buffer KiB]
        kBytes = std::stoul(argv[1]) << 20;
        kRounds = std::stoi(argv[2]);
        if (argc > 3)
            kStackBuffer = std::stoul(argv[3]) << 10;
    }
    if (!proxy::test::TunHarness::available()) {
        std::printf("proxy tcp bulk: skipped (needs root and /dev/net/tun)\n");
        return 0;
    }
    proxy::test::TunHarness harness;
    if (!harness.ok()) {
        std::printf("proxy tcp bulk: skipped (namespace set-up failed)\n");
        return 0;
    }
    std::string root = "zvr" + std::to_string(::getpid() % 100000), far = "zvn" + std::to_string(::getpid() % 100000);
    std::string in = "ip -n " + harness.ns() + " ";
    bool veth = run("ip link add " + root + " type veth peer name " + far + " netns " + harness.ns()) &&
                run("ip addr add 10.78.0.2/24 dev " + root) && run("ip link set " + root + " up") &&
                run(in + "addr add 10.78.0.1/24 dev " + far) && run(in + "link set " + far + " up");
    char self[PATH_MAX] = {};
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (!veth || length <= 0) {
        std::printf("proxy tcp bulk: skipped (veth set-up failed)\n");
        run("ip link del " + root);
        return 0;
    }
    // The kernel path is bound to this run's veth: a run that was killed
    // leaves its veth behind with the same addresses, and the route to the
    // server would otherwise go into that dead end.
    urt::test::Peer server({"ip", "netns", "exec", harness.ns(), self, "--serve"});
    for (int i = 0; i < 500; ++i) {  // until the server listens (bounded)
        int fd = connectTo("10.78.0.1", kPort, root);
        if (fd >= 0) {
            char mode = 'U';
            sendAll(fd, &mode, 1);
            ::close(fd);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    proxy::test::TranslationRig rig(harness.fd(), proxy::test::TunHarness::stackV4(),
                                    proxy::test::TunHarness::stackV6(), kStackBuffer);
    rig.setDestination(*urt::net::SocketAddress::parse("10.77.0.1:" + std::to_string(kPort)));
    for (bool upload : {true, false}) {
        std::vector<double> stack, kernel;
        for (int round = 0; round < kRounds; ++round) {
            stack.push_back(transfer("127.0.0.1", rig.port(), upload));
            kernel.push_back(transfer("10.78.0.1", kPort, upload, root));
        }
        double s = bench::median(stack), k = bench::median(kernel);
        std::printf("proxy tcp %s through stack+translation: %.2f Gbit/s; kernel over veth: %.2f Gbit/s; ratio %.3f\n",
                    upload ? "upload" : "download", s, k, k > 0 ? s / k : 0.0);
    }
    run("ip link del " + root);
    return 0;
}
