/*
 * Maps each error code to its enumerator's spelling for logs and test messages. The views point at
 * string literals, so they stay valid for the whole run and need no copy.
 */
#include "wireguard/WireGuardError.h"

namespace wireguard {

std::string_view errorName(WireGuardError error)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new error that has no name here.
    switch (error) {
    case WireGuardError::None: return "None";
    case WireGuardError::DestinationBufferTooSmall: return "DestinationBufferTooSmall";
    case WireGuardError::IncorrectPacketLength: return "IncorrectPacketLength";
    case WireGuardError::UnexpectedPacket: return "UnexpectedPacket";
    case WireGuardError::WrongPacketType: return "WrongPacketType";
    case WireGuardError::WrongIndex: return "WrongIndex";
    case WireGuardError::WrongKey: return "WrongKey";
    case WireGuardError::InvalidTai64nTimestamp: return "InvalidTai64nTimestamp";
    case WireGuardError::WrongTai64nTimestamp: return "WrongTai64nTimestamp";
    case WireGuardError::InvalidMac: return "InvalidMac";
    case WireGuardError::InvalidAeadTag: return "InvalidAeadTag";
    case WireGuardError::InvalidCounter: return "InvalidCounter";
    case WireGuardError::DuplicateCounter: return "DuplicateCounter";
    case WireGuardError::InvalidPacket: return "InvalidPacket";
    case WireGuardError::NoCurrentSession: return "NoCurrentSession";
    case WireGuardError::ConnectionExpired: return "ConnectionExpired";
    case WireGuardError::UnderLoad: return "UnderLoad";
    }
    // Reached only by a value outside the listed enumerators, for example one cast from an
    // integer.
    return "Unknown";
}

}  // namespace wireguard
