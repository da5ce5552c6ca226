#include "support/TunReader.h"

#include "support/TcpCoalescer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

namespace proxy::test {

namespace {

constexpr std::size_t kLargestPacket = 2048;  // the TUN's MTU is 1,280
// Batches waiting beyond this leave the rest in the TUN's own queue.
constexpr std::size_t kMaxWaiting = 64;

}  // namespace

TunReader::TunReader(int tunFd, urt::signal::Signal ready)
    : fd_(::fcntl(tunFd, F_DUPFD_CLOEXEC, 0)), stopFd_(::eventfd(0, EFD_CLOEXEC)), ready_(std::move(ready))
{
    thread_ = std::thread([this] { run(); });
    ::pthread_setname_np(thread_.native_handle(), "rig tun reader");
}

TunReader::~TunReader()
{
    uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    ::close(fd_);
}

std::deque<std::vector<uint8_t>> TunReader::take()
{
    std::lock_guard g(lock_);
    return std::exchange(batches_, {});
}

void TunReader::run()
{
    std::vector<uint8_t> batch(kBatchBytes);
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        std::size_t used = 0;
        while (batch.size() - used >= kLargestPacket) {
            // each packet comes after a virtio-net header (the TUN takes
            // offloaded writes); nothing is offloaded this way, so it is dropped
            uint8_t header[TcpCoalescer::kVnetHeader];
            iovec parts[2] = {{header, sizeof header}, {batch.data() + used, batch.size() - used}};
            ssize_t n = ::readv(fd_, parts, 2) - static_cast<ssize_t>(sizeof header);
            if (n <= 0)
                break;
            used += static_cast<std::size_t>(n);
        }
        if (used == 0)
            continue;
        bool room = false;
        while (!room) {
            {
                std::lock_guard g(lock_);
                room = batches_.size() < kMaxWaiting;
                if (room)
                    batches_.emplace_back(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(used));
            }
            ready_.raise();
            if (!room) {
                pollfd stop{stopFd_, POLLIN, 0};
                if (::poll(&stop, 1, 1) > 0)
                    return;
            }
        }
    }
}

}  // namespace proxy::test
