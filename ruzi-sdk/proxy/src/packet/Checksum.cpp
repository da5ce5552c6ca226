#include "packet/Checksum.h"

#include "packet/InternetSum.h"

#include <bit>

namespace proxy::packet {

uint32_t checksumAdd(uint32_t sum, std::span<const uint8_t> bytes)
{
    uint16_t native = zemvo_internet_sum(bytes.data(), static_cast<int>(bytes.size()));
    uint16_t bigEndian = std::endian::native == std::endian::little
                             ? static_cast<uint16_t>(native << 8 | native >> 8)
                             : native;
    uint64_t wide = uint64_t{sum} + bigEndian;
    while (wide >> 32)
        wide = (wide & 0xffffffffu) + (wide >> 32);
    return static_cast<uint32_t>(wide);
}

uint16_t checksumFinish(uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffffu) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xffffu);
}

uint32_t pseudoHeaderSum(const urt::net::IpAddress &source, const urt::net::IpAddress &destination,
                         uint8_t protocol, uint32_t length)
{
    uint32_t sum = 0;
    if (source.isV4()) {
        auto s = source.v4Bytes();
        auto d = destination.v4Bytes();
        sum = checksumAdd(sum, s);
        sum = checksumAdd(sum, d);
    } else {
        sum = checksumAdd(sum, source.v6Bytes());
        sum = checksumAdd(sum, destination.v6Bytes());
    }
    const uint8_t tail[8] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8),  static_cast<uint8_t>(length),
                             0, 0, 0, protocol};
    return checksumAdd(sum, tail);
}

uint16_t transportChecksum(const urt::net::IpAddress &source, const urt::net::IpAddress &destination,
                           uint8_t protocol, std::span<const uint8_t> segment)
{
    uint32_t sum = pseudoHeaderSum(source, destination, protocol, static_cast<uint32_t>(segment.size()));
    return checksumFinish(checksumAdd(sum, segment));
}

}  // namespace proxy::packet
