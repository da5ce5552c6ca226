#pragma once
// The test rig's link input, read on the stack's own runtime thread as the
// product's receive path reads its tunnel socket: every packet the TUN has
// now is read without blocking into one batch of concatenated packets (at
// most 131,070 bytes, as the tunnel's receive path makes them), and only
// when it has none does the task wait for the TUN to become readable. The
// kernel's offloaded bursts are cut back into the link's packets
// (TcpSegmenter).
#include "net/tcp/TcpStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace proxy::test {

class TunReader {
public:
    static constexpr std::size_t kBatchBytes = 131070;

    explicit TunReader(int tunFd);
    TunReader(const TunReader &) = delete;
    TunReader &operator=(const TunReader &) = delete;

    // Reads what the TUN holds now, up to a full batch; empty when it holds
    // nothing. The span stays valid until the next call.
    std::span<uint8_t> readBatch();
    // Completes once the TUN has a packet to read (or has failed).
    auto readable() { return readiness_.read(std::span<uint8_t>()); }

private:
    int fd_;
    // The TUN's own descriptor (a duplicate) in a runtime socket, used only
    // for its readiness wait; it closes the duplicate.
    urt::net::tcp::TcpStream readiness_;
    std::vector<uint8_t> batch_;
    std::vector<uint8_t> read_;  // one read: virtio-net header and packet
};

}  // namespace proxy::test
