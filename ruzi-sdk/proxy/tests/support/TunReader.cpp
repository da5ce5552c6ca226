#include "support/TunReader.h"

#include "support/TcpCoalescer.h"

#include <fcntl.h>
#include <sys/uio.h>

namespace proxy::test {

namespace {

constexpr std::size_t kLargestPacket = 2048;  // the TUN's MTU is 1,280
constexpr int kStreamType = 1;                // the runtime's (Windows) number for a stream

}  // namespace

TunReader::TunReader(int tunFd)
    : fd_(::fcntl(tunFd, F_DUPFD_CLOEXEC, 0)),
      readiness_(urt::net::os::Socket::adopt(fd_, kStreamType)),
      batch_(kBatchBytes)
{
}

std::span<uint8_t> TunReader::readBatch()
{
    std::size_t used = 0;
    while (fd_ >= 0 && batch_.size() - used >= kLargestPacket) {
        // each packet comes after a virtio-net header (the TUN takes
        // offloaded writes); nothing is offloaded this way, so it is dropped
        uint8_t header[TcpCoalescer::kVnetHeader];
        iovec parts[2] = {{header, sizeof header}, {batch_.data() + used, batch_.size() - used}};
        ssize_t n = ::readv(fd_, parts, 2) - static_cast<ssize_t>(sizeof header);
        if (n <= 0)
            break;  // nothing more now (the descriptor is non-blocking)
        used += static_cast<std::size_t>(n);
    }
    return std::span(batch_).first(used);
}

}  // namespace proxy::test
