#pragma once
// struct virtio_net_hdr (linux/virtio_net.h, which C++ cannot include), in
// the host's byte order as the TUN uses it by default: what comes before
// each packet written to or read from a TUN opened with IFF_VNET_HDR.
#include <cstddef>
#include <cstdint>

namespace proxy::test {

struct VnetHeader {
    static constexpr uint8_t kNeedsChecksum = 1;                          // VIRTIO_NET_HDR_F_NEEDS_CSUM
    static constexpr uint8_t kGsoNone = 0, kGsoTcpV4 = 1, kGsoTcpV6 = 4;  // VIRTIO_NET_HDR_GSO_*
    static constexpr uint8_t kGsoEcn = 0x80;

    uint8_t flags;
    uint8_t gsoType;
    uint16_t hdrLen;
    uint16_t gsoSize;
    uint16_t csumStart;
    uint16_t csumOffset;
};
static_assert(sizeof(VnetHeader) == 10);

}  // namespace proxy::test
