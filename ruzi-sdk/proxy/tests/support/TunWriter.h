#pragma once
// The test rig's link output: a batch of packets becomes one io_uring
// submission of writes to the TUN descriptor, one per packet except that
// consecutive segments of one TCP flow go as one offloaded write
// (TcpCoalescer), as a NIC hands the kernel what it has joined.
#include "link/LinkWriter.h"

#include <liburing.h>
#include <vector>

namespace proxy::test {

class TunWriter : public LinkWriter {
public:
    explicit TunWriter(int tunFd);
    ~TunWriter() override;
    TunWriter(const TunWriter &) = delete;
    TunWriter &operator=(const TunWriter &) = delete;

    urt::Result<void> writeBatch(std::span<const std::span<const uint8_t>> packets) override;

private:
    static constexpr unsigned kDepth = 256;
    int fd_;
    io_uring ring_{};
    std::vector<std::vector<uint8_t>> writes_ = std::vector<std::vector<uint8_t>>(kDepth);
    bool ready_ = false;
};

}  // namespace proxy::test
