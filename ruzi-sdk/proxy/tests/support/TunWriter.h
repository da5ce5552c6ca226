#pragma once
// The test rig's link output: a batch of packets becomes one io_uring
// submission of one write per packet to the TUN descriptor.
#include "link/LinkWriter.h"

#include <liburing.h>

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
    bool ready_ = false;
};

}  // namespace proxy::test
