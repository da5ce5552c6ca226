#pragma once
// Why the engine refused a datagram, a packet or a timer step.
#include <string_view>

namespace wireguard {

enum class WireGuardError {
    None,
    DestinationBufferTooSmall,
    IncorrectPacketLength,
    UnexpectedPacket,
    WrongPacketType,
    WrongIndex,
    WrongKey,
    InvalidTai64nTimestamp,
    WrongTai64nTimestamp,
    InvalidMac,
    InvalidAeadTag,
    InvalidCounter,
    DuplicateCounter,
    InvalidPacket,
    NoCurrentSession,
    ConnectionExpired,
    UnderLoad,
};

// The error's name, e.g. "InvalidAeadTag".
std::string_view errorName(WireGuardError error);

}  // namespace wireguard
