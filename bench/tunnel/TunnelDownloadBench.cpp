// TCP download through the local SOCKS5 proxy, the user-space stack, our
// WireGuard engine and a wireguard-go edge, against the same download
// through the kernel's TCP and a second wireguard-go (the kernel's path to the
// same edge), in the same network namespaces and run. Rounds interleave;
// medians are compared. Both paths share the one edge, which can be what
// limits both rates; so the CPU each client side spends on a transfer is
// printed too: this process (the proxy's threads and the reading client)
// against this process plus the wireguard-go client for the kernel's path.
// Needs root (network namespaces); says so otherwise.
#include "BenchTiming.h"
#include "ruzi_proxy/ruzi.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The set-up script is given this size, and download accepts a transfer only if it has exactly
// this many bytes.
constexpr std::size_t kBytes = 64 * 1024 * 1024;
constexpr int kRounds = 7;
// Arrays rather than pointers, so that sizeof gives the length, counting the closing zero, when
// the login message is built.
constexpr char kProxyUser[] = "bench";
constexpr char kProxyPassword[] = "bench-password";

// The environment variable takes precedence over the path fixed at build time.
std::string sourceDir()
{
    const char *dir = std::getenv("ZEMVO_SOURCE_DIR");
    return dir ? dir : ZEMVO_SOURCE_DIR_DEFAULT;
}

// Runs a shell command to its end and returns its output with standard error mixed in, so a failed
// set-up can be printed with its reason. The status is the exit code, or -1 if the shell did not
// exit normally.
std::string run(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int s = ::pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// Cuts a string value out of JSON without parsing it. The name must be present, with no space
// around the colon and no escaped quote in the value. For pub_key in {"pub_key":"AB"} the match is
// at 1, the value starts at 1 + 7 + 4 = 12 and the closing quote is at 14, which leaves AB.
std::string field(const std::string &json, const std::string &name)
{
    std::size_t at = json.find("\"" + name + "\":\"");
    at += name.size() + 4;
    return json.substr(at, json.find('"', at) - at);
}

// Written by the proxy's callback and polled by main, hence atomic. It starts at -1, which differs
// from the 1 that main waits for.
std::atomic<int> g_status{-1};
int32_t onStatus(int32_t code, const char *, void *)
{
    g_status = code;
    return 0;
}

// Returns a connected descriptor that the caller must close, or -1. The socket belongs to the
// network namespace the calling thread is in, so main has to enter the bench namespace before
// calling this.
int connectTo(const char *ip, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &at.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// TCP may deliver a reply in pieces, so this reads on until n bytes are there. End of stream or an
// error gives false.
bool readExactly(int fd, uint8_t *out, std::size_t n)
{
    while (n > 0) {
        ssize_t got = ::read(fd, out, n);
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Seconds for the whole download, or a negative value on failure.
double download(int fd)
{
    // Takes over fd and closes it on every path.
    std::vector<uint8_t> buffer(1 << 20);
    std::size_t total = 0;
    auto start = std::chrono::steady_clock::now();
    // The end of the stream and a read error both end the loop; the byte count tells a complete
    // transfer from a broken one.
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return total == kBytes ? seconds : -1;
}

// Logs in to the proxy, asks it to connect to the edge's server and then times the download alone;
// connecting and the SOCKS5 exchange are outside the clock.
double viaProxy(uint16_t port)
{
    int fd = connectTo("127.0.0.1", port);
    if (fd < 0)
        return -1;
    const uint8_t greeting[] = {5, 1, 2};  // user/password
    // Version 1, then each string after its length byte: 1 + 1 + 5 + 1 + 14 = 22 bytes. The braces
    // make a string of two bytes; with parentheses it would be the second byte repeated once.
    std::string login = std::string{1, char(sizeof kProxyUser - 1)} + kProxyUser + char(sizeof kProxyPassword - 1)
                        + kProxyPassword;
    // The last two bytes are the port, high byte first: 0x23 * 256 + 0x28 = 35 * 256 + 40 = 9000.
    const uint8_t request[] = {5, 1, 0, 1, 10, 77, 0, 1, 0x23, 0x28};  // CONNECT 10.77.0.1:9000
    // A reply with an IPv4 address has 4 + 4 + 2 = 10 bytes. Reading exactly that many leaves the
    // first payload byte for download to count.
    uint8_t reply[10];
    // Each step runs only if the one before it succeeded. The second reply byte must be 2 for the
    // chosen login method, then 0 for the login and 0 for the connection.
    if (::write(fd, greeting, sizeof greeting) != 3 || !readExactly(fd, reply, 2) || reply[1] != 2
        || ::write(fd, login.data(), login.size()) != ssize_t(login.size()) || !readExactly(fd, reply, 2)
        || reply[1] != 0 || ::write(fd, request, sizeof request) != 10 || !readExactly(fd, reply, 10)
        || reply[1] != 0) {
        ::close(fd);
        return -1;
    }
    return download(fd);
}

// Same address and port as in the proxy request, reached through the kernel's own sockets.
double viaKernel()
{
    int fd = connectTo("10.77.0.1", 9000);
    return fd < 0 ? -1 : download(fd);
}

double seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU seconds (user and system, every thread) of this process so far.
double ownCpu()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of another process so far, from /proc/<pid>/stat.
double processCpu(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself contain spaces and
    // parentheses, so counting starts after the last one.
    std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    // Skips the parenthesis and the space after it, which puts field 3 first in the stream.
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields are numbered from 1 as in the proc manual page: 14 is user time and 15 is system
    // time.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Both values are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Wall time and CPU time of one download; seconds is negative if the download failed.
struct Measured {
    double seconds;
    double cpu;
};

// One download with the CPU it cost this process and, when given, another.
template <class Download>
Measured measure(Download download, pid_t other = 0)
{
    // Both counters are totals since their process started, so the cost is the difference between
    // the readings around the download. An other of 0 means that this process alone is counted.
    double before = ownCpu() + (other ? processCpu(other) : 0);
    double wall = download();
    double after = ownCpu() + (other ? processCpu(other) : 0);
    return {wall, after - before};
}

}  // namespace

int main()
{
    // Ends with 0, so a run without root counts as not run rather than as failed.
    if (::geteuid() != 0) {
        std::printf("bench_tunnel_download: needs root for network namespaces; not run\n");
        return 0;
    }
    // At most six characters, used in the names of the namespaces and the work directory to set
    // this run apart.
    std::string tag = "b" + std::to_string(::getpid() % 100000);
    std::string work = "/tmp/" + tag + "-bench";
    ::mkdir(work.c_str(), 0700);
    std::string script = sourceDir() + "/bench/tunnel/tunnel-bench-netns.sh";
    char *pair = ruzi_generate_key_pair();
    // Copied before the C string is freed, as the keys are cut out of the copy.
    std::string keys(pair);
    std::free(pair);
    std::string priv = field(keys, "priv_key"), pub = field(keys, "pub_key");
    int status = 0;
    std::string out = run("sh " + script + " up " + tag + " " + pub + " " + work + " " + std::to_string(kBytes), &status);
    // Called on every way out from here on, including a failed set-up, which may have left part of
    // the namespaces or files behind.
    auto cleanup = [&] { run("sh " + script + " down " + tag + " " + work + "; rm -rf " + work); };
    if (status != 0) {
        std::printf("bench_tunnel_download: set-up failed: %s\n", out.c_str());
        cleanup();
        return 1;
    }
    // A WireGuard key of 32 bytes is 44 characters in base64; the cut drops the newline after it.
    std::string edge = run("wg pubkey < " + work + "/peer.key").substr(0, 44);
    // The handshakes' DNS64 probe gets a resolver that refuses at once.
    run("echo 'nameserver 127.0.0.1' > " + work + "/resolv.conf");
    int ns = ::open(("/var/run/netns/" + tag + "u").c_str(), O_RDONLY);
    // The order matters. The mounts are made private before the bind mount, or the replaced
    // resolv.conf could spread to the rest of the system. Both namespace changes apply to the
    // calling thread and are inherited by threads it starts later, so they must come before the
    // proxy is started.
    if (ns < 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount((work + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0
        || ::setns(ns, CLONE_NEWNET) != 0) {
        std::printf("bench_tunnel_download: cannot enter the namespace\n");
        cleanup();
        return 1;
    }
    ::close(ns);
    // The quotes are part of the value because it is pasted into the JSON below as it stands, in
    // two places.
    const std::string id = "\"67e55044-10b1-426f-9247-bb680e5fe0c8\"";
    // Our own key pair goes in under the client's names; the outer public_key is that of the edge.
    std::string config = R"({"secret_config":{"registration_id":)" + id
        + R"(,"api_token":"a3bb189e-8bf9-3888-9912-ace4e6543002","secret_key":")" + priv + R"(","public_key":")"
        + pub + R"("},"client_config":{"own_public_key":")" + pub + R"(","registration_id":)" + id
        + R"(,"interface":{"v4":"10.77.0.2","v6":"fd01::2"},"endpoint":{"v4":"192.168.77.1","v6":"fd77::1"})"
        + R"(,"public_key":")" + edge + R"(","routing_id":[0,0,0]}})";
    const uint16_t port = 19080;
    ProxyHandle *proxy = ruzi_proxy_start(config.c_str(), port, 65536, kProxyUser, kProxyPassword, &onStatus, nullptr);
    // Waits at most 1,000 times 10 ms, about ten seconds, and leaves early once the callback
    // reports 1.
    for (int i = 0; i < 1000 && g_status != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!proxy || g_status != 1) {
        std::printf("bench_tunnel_download: the proxy did not connect\n");
        ruzi_proxy_stop(proxy);
        cleanup();
        return 1;
    }
    // The script's work directory holds this process id, so it is read before cleanup deletes the
    // directory.
    pid_t kernelClient = static_cast<pid_t>(std::atoi(run("cat " + work + "/k.pid").c_str()));
    (void)viaProxy(port);  // warm-up of both paths
    (void)viaKernel();
    std::vector<double> ours, kernel, oursCpu, kernelCpu;
    bool failed = false;
    // Stops after the first round with a failed download. Its negative time is still stored, but
    // main returns before a median is taken.
    for (int r = 0; r < kRounds && !failed; ++r) {
        Measured a = measure([&] { return viaProxy(port); });
        // The kernel path does its WireGuard work in a separate process, so that process is
        // counted too; the proxy's work is already in our own figure.
        Measured b = measure([] { return viaKernel(); }, kernelClient);
        failed = a.seconds < 0 || b.seconds < 0;
        ours.push_back(a.seconds);
        kernel.push_back(b.seconds);
        oursCpu.push_back(a.cpu);
        kernelCpu.push_back(b.cpu);
    }
    // The proxy is stopped while the namespaces it uses still exist.
    ruzi_proxy_stop(proxy);
    cleanup();
    if (failed) {
        std::printf("bench_tunnel_download: a download failed\n");
        return 1;
    }
    // Bytes to gigabits a second: 64 MiB are 536,870,912 bits, so a median of 0.5 s gives about
    // 1.07 Gbit/s.
    double gbitOurs = kBytes * 8.0 / bench::median(ours) / 1e9;
    double gbitKernel = kBytes * 8.0 / bench::median(kernel) / 1e9;
    std::printf("tunnel TCP download %zu MiB: SOCKS5 + stack + engine %.2f Gbit/s, kernel + wireguard-go %.2f Gbit/s, "
                "ratio %.2f\n",
                kBytes >> 20, gbitOurs, gbitKernel, gbitOurs / gbitKernel);
    // 64 MiB are 0.0625 GiB, so 0.05 CPU seconds for a download become 0.8 s/GiB.
    const double gib = static_cast<double>(kBytes) / (1u << 30);
    double cpuOurs = bench::median(oursCpu) / gib, cpuKernel = bench::median(kernelCpu) / gib;
    std::printf("tunnel TCP download client CPU: SOCKS5 + stack + engine %.2f s/GiB, kernel + wireguard-go client "
                "%.2f s/GiB, ratio %.2f (theirs / ours: above 1, ours costs less)\n",
                cpuOurs, cpuKernel, cpuOurs > 0 ? cpuKernel / cpuOurs : 0.0);
    return 0;
}
