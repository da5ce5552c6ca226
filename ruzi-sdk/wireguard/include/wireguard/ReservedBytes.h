#pragma once
// Bytes 1 to 3 of every message header are reserved (zero on the wire by
// default). A service may carry its own three bytes there: they are written
// into each message of four or more bytes before it is sent, and cleared in
// each datagram of four or more bytes before the engine sees it.
#include <array>
#include <cstdint>
#include <span>

namespace wireguard {

inline void writeReservedBytes(std::span<uint8_t> message, const std::array<uint8_t, 3> &bytes)
{
    if (message.size() < 4)
        return;
    message[1] = bytes[0];
    message[2] = bytes[1];
    message[3] = bytes[2];
}

inline void clearReservedBytes(std::span<uint8_t> datagram)
{
    writeReservedBytes(datagram, {0, 0, 0});
}

}  // namespace wireguard
