#pragma once
// The SDK's I/O error value: an operating-system error code (Windows numbering,
// see platform/completion-port/WinCodes.h), or an error kind with an optional
// message.
#include <cstdint>
#include <optional>
#include <string>

namespace urt {

class IoError {
public:
    enum class Kind { Os, InvalidData, UnexpectedEof, WouldBlock, ConnectionRefused, PermissionDenied, Other, TimedOut };

    static IoError os(uint32_t code);
    static IoError withMessage(Kind kind, std::string message);
    static IoError ofKind(Kind kind);

    // The kind of an OS error is derived from its code; Other when nothing fits.
    Kind kind() const;
    std::optional<uint32_t> rawOsError() const;
    const std::string &message() const { return message_; }
    std::string describe() const;

    friend bool operator==(const IoError &, const IoError &) = default;

private:
    IoError(Kind kind, uint32_t code, std::string message);
    Kind kind_;
    uint32_t code_;
    std::string message_;
};

}  // namespace urt
