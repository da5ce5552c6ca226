#pragma once
// The rig's reader side of the TUN's offloads: the namespace's kernel may
// hand the TUN one large TCP packet for a burst (GSO, as to a NIC that
// segments) and leave checksums to the device. The segmenter turns what was
// read back into the packets a 1,280-byte link carries: each segment of the
// burst with its own lengths, IPv4 identification, sequence number, flags
// and complete checksums, so that the stack sees what the tunnel would
// deliver.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace proxy::test {

class TcpSegmenter {
public:
    static constexpr std::size_t kVnetHeader = 10;  // struct virtio_net_hdr
    // The room one read needs at most: a 64 KiB packet cut into segments of
    // at least 536 bytes, each with headers of its own (IPv6 and TCP with
    // options).
    static constexpr std::size_t kLargestExpansion = 65535 + (65535 / 536 + 1) * 120;

    // Writes the packet read after `vnetHeader` into `room` as the packets
    // it stands for, one after the other, and returns their bytes; 0 when
    // it cannot be taken apart (an unknown offload, lengths that do not
    // hold) or does not fit.
    static std::size_t split(std::span<const uint8_t, kVnetHeader> vnetHeader, std::span<const uint8_t> packet,
                             std::span<uint8_t> room);
};

}  // namespace proxy::test
