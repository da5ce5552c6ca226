#pragma once
// Joins consecutive TCP segments of one flow into one packet with a
// virtio-net header that asks the kernel to treat it as GSO (the TUN is
// opened with IFF_VNET_HDR), as a NIC's receive offload would. Every other
// packet gets a plain header. The stack still makes and sends each segment;
// only the rig's writes to the kernel get fewer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace proxy::test {

class TcpCoalescer {
public:
    static constexpr std::size_t kVnetHeader = 10;  // struct virtio_net_hdr

    // How many packets from the front form one run (1 when nothing joins).
    static std::size_t runLength(std::span<const std::span<const uint8_t>> packets);
    // The run as one write: virtio-net header, the first packet's headers
    // with lengths and the IPv4 checksum fixed, every payload in order.
    static void build(std::span<const std::span<const uint8_t>> run, std::vector<uint8_t> &out);
};

}  // namespace proxy::test
