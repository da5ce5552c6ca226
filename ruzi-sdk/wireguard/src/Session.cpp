/*
 * Seals and opens transport messages with the keys of one finished handshake. Sending numbers each
 * message from its own counter, which doubles as the AEAD nonce; receiving checks the counter
 * against the replay window before the tag and records it after.
 */
#include "Session.h"

#include "Messages.h"

#include <cstring>

namespace wireguard {

Session::Session(const SessionKeys &keys, std::chrono::nanoseconds established)
    : localIndex_(keys.localIndex),
      remoteIndex_(keys.remoteIndex),
      initiator_(keys.initiator),
      established_(established),
      sender_(keys.sendKey),
      receiver_(keys.receiveKey)
{
}

std::size_t Session::seal(std::span<const uint8_t> packet, std::span<uint8_t> out)
{
    // Rounds up to a multiple of 16: 21 becomes 32, and 0 stays 0 for a keepalive.
    const std::size_t padded = (packet.size() + 15) & ~std::size_t(15);
    const std::size_t total = msg::DataHeaderSize + padded + msg::TagSize;
    if (out.size() < total)
        return 0;
    uint8_t *body = out.data() + msg::DataHeaderSize;
    if (!packet.empty())
        std::memmove(body, packet.data(), packet.size());
    std::memset(body + packet.size(), 0, padded - packet.size());
    // Taken after the size check, so a refused call uses up no counter; a value must never seal
    // twice under one key.
    const uint64_t counter = sendCounter_++;
    msg::writeLe32(out.data(), msg::TypeData);
    msg::writeLe32(out.data() + msg::DataReceiver, remoteIndex_);
    msg::writeLe64(out.data() + msg::DataCounter, counter);
    sender_.seal(counter, std::span<const uint8_t>(body, padded), {}, body);
    return total;
}

WireGuardError Session::open(std::span<const uint8_t> message, std::span<uint8_t> out, std::size_t &plainSize)
{
    const std::size_t sealed = message.size() - msg::DataHeaderSize;
    plainSize = sealed - msg::TagSize;
    if (out.size() < plainSize)
        return WireGuardError::DestinationBufferTooSmall;
    const uint64_t counter = msg::readLe64(message.data() + msg::DataCounter);
    if (!window_.check(counter))
        return window_.seen(counter) ? WireGuardError::DuplicateCounter : WireGuardError::InvalidCounter;
    if (!receiver_.open(counter, message.subspan(msg::DataHeaderSize), {}, out.data()))
        return WireGuardError::InvalidAeadTag;
    // Marked only once the tag has verified, or a forged message could block a genuine counter.
    window_.mark(counter);
    return WireGuardError::None;
}

}  // namespace wireguard
