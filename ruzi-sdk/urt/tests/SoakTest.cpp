// 10,000 mixed operations that complete or are cancelled in every order the
// runtime allows: socket receives racing timers and datagrams from another
// thread, cancelled and detached tasks holding pending receives, signals
// raised from another thread, and joins across two runtimes. Run under ASan
// and TSan; the end state must hold no task, record or lookup.
#include "TestSupport.h"

#include "dns/Lookup.h"
#include "net/udp/UdpSocket.h"
#include "rt/Task.h"
#include "signal/Signal.h"

#include <random>
#include <thread>

using namespace urt;
using namespace urt::test;
using net::udp::UdpSocket;

namespace {

using rt::win::Timer;

constexpr int kWorkers = 4;
constexpr int kOperationsPerWorker = 2500;  // 10,000 in all

struct Tally {
    std::atomic<int> completed{0};
    std::atomic<int> cancelled{0};
    std::atomic<int> operations{0};
};

Async<void> pendingReceive(UdpSocket socket, Tally *tally)
{
    uint8_t buffer[64];
    Result<std::size_t> r = co_await socket.recv(buffer);
    (r ? tally->completed : tally->cancelled).fetch_add(1);
}

Async<void> worker(int seed, UdpSocket socket, signal::Signal signal, rt::RuntimeCore *other, Tally *tally)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    uint8_t buffer[64];
    for (int i = 0; i < kOperationsPerWorker; ++i) {
        tally->operations.fetch_add(1);
        auto delay = std::chrono::microseconds(random() % 300);
        switch (random() % 5) {
        case 0: {  // receive against a timer: a datagram from the feeder or the timer wins
            auto got = co_await withTimeout(socket.recv(buffer), delay);
            (got ? tally->completed : tally->cancelled).fetch_add(1);
            break;
        }
        case 1: {  // a task suspended in a receive, cancelled or detached
            auto child = rt::spawn(pendingReceive(socket.share(), tally));
            co_await sleepFor(delay);
            if (random() % 2)
                std::move(child).cancel();
            break;
        }
        case 2: {  // signal raised from the feeder thread, or the timer first
            auto raised = co_await withTimeout(signal.wait(), delay);
            (raised ? tally->completed : tally->cancelled).fetch_add(1);
            break;
        }
        case 3: {  // a body on the other runtime, joined from here or dropped
            auto remote = rt::spawnOn(other, sleepFor(delay));
            if (random() % 2) {
                auto joined = co_await withTimeout(std::move(remote), delay * 2);
                (joined ? tally->completed : tally->cancelled).fetch_add(1);
            } else {
                tally->cancelled.fetch_add(1);
            }
            break;
        }
        default: {  // two timers: the later one is dropped while armed
            Timer a = Timer::after(delay);
            auto first = co_await withTimeout(std::move(a), std::chrono::microseconds(150));
            (first ? tally->completed : tally->cancelled).fetch_add(1);
            break;
        }
        }
    }
}

}  // namespace

TEST(Soak, tenThousandMixedCancelAndCompleteOperationsLeaveNothingBehind)
{
    int64_t tasksBefore = rt::Task::liveRecords();
    Result<rt::MicroRT> main = rt::MicroRT::create();
    Result<rt::MicroRT> side = rt::MicroRT::create();
    Result<rt::RuntimeThread> mainThread = main->start("RUZI PROXY");
    Result<rt::RuntimeThread> sideThread = side->start("RUZI API");
    Tally tally;

    std::vector<UdpSocket> sockets;
    std::vector<signal::Signal> signals;
    std::vector<net::SocketAddress> targets;
    for (int w = 0; w < kWorkers; ++w) {
        sockets.push_back(UdpSocket::bind(*net::SocketAddress::parse("127.0.0.1:0")).value());
        targets.push_back(sockets.back().localAddress().value());
        signals.push_back(signal::Signal::create());
    }
    std::atomic<bool> running{true};
    std::thread feeder([&] {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        for (unsigned n = 0; running.load(); ++n) {
            sockaddr_storage to;
            socklen_t len = targets[n % kWorkers].toSockaddr(to);
            ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), len);
            signals[n % kWorkers].raise();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(fd);
    });

    auto all = [](std::vector<rt::JoinHandle<Unit>> workers) -> Async<void> {
        for (auto &w : workers)
            co_await w;
        rt::stop();
    };
    std::vector<rt::JoinHandle<Unit>> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(rt::spawnOn(main->core(), worker(w + 1, sockets[w].share(), signals[w].clone(),
                                                           side->core(), &tally)));
    { auto h = rt::spawnOn(main->core(), all(std::move(workers))); }
    EXPECT_TRUE(mainThread->join().ok());
    running.store(false);
    feeder.join();
    auto stopSide = []() -> Async<void> {
        rt::stop();
        co_return;
    };
    { auto h = rt::spawnOn(side->core(), stopSide()); }
    EXPECT_TRUE(sideThread->join().ok());

    EXPECT_EQ(tally.operations.load(), kWorkers * kOperationsPerWorker);
    EXPECT_GT(tally.completed.load(), 0);
    EXPECT_GT(tally.cancelled.load(), 0);
    sockets.clear();
    signals.clear();
    EXPECT_EQ(rt::Task::liveRecords(), tasksBefore);
}
