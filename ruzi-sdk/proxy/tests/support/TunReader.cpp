#include "support/TunReader.h"

#include "support/TcpSegmenter.h"

#include <fcntl.h>
#include <unistd.h>

namespace proxy::test {

namespace {

constexpr int kStreamType = 1;  // the runtime's (Windows) number for a stream

}  // namespace

TunReader::TunReader(int tunFd)
    : fd_(::fcntl(tunFd, F_DUPFD_CLOEXEC, 0)),
      readiness_(urt::net::os::Socket::adopt(fd_, kStreamType)),
      batch_(kBatchBytes),
      read_(TcpSegmenter::kVnetHeader + 65535)
{
}

std::span<uint8_t> TunReader::readBatch()
{
    std::size_t used = 0;
    while (fd_ >= 0 && batch_.size() - used >= TcpSegmenter::kLargestExpansion) {
        ssize_t n = ::read(fd_, read_.data(), read_.size());
        if (n <= static_cast<ssize_t>(TcpSegmenter::kVnetHeader))
            break;  // nothing more now (the descriptor is non-blocking)
        // each packet comes after a virtio-net header: one the kernel handed
        // over as a burst, or with its checksum left to us, is made into
        // the packets of the tunnel's link (one that cannot is dropped)
        std::span<const uint8_t> packet(read_.data() + TcpSegmenter::kVnetHeader,
                                        static_cast<std::size_t>(n) - TcpSegmenter::kVnetHeader);
        used += TcpSegmenter::split(std::span<const uint8_t, TcpSegmenter::kVnetHeader>(read_.data(),
                                                                                        TcpSegmenter::kVnetHeader),
                                    packet, std::span(batch_).subspan(used));
    }
    return std::span(batch_).first(used);
}

}  // namespace proxy::test
