#pragma once
// Errors of the network information: the IP helper kinds (a failed adapter,
// route or notification call) and the WLAN kinds, each with a catch-all that
// keeps the code. Codes use the Windows numbering the rest of the SDK uses.
#include <cstdint>
#include <string>
#include <variant>

namespace network_info {

class IpHelperError {
public:
    enum class Kind { NoError, BufferOverflow, InsufficientMemory, InvalidParameter, NoData, NotFound, Other };
    static IpHelperError fromCode(uint32_t code);
    Kind kind() const { return kind_; }
    uint32_t code() const { return code_; }
    // The kind's name; Other prints its code, as "Other(5)".
    std::string debug() const;
    friend bool operator==(const IpHelperError &, const IpHelperError &) = default;

private:
    IpHelperError(Kind kind, uint32_t code) : kind_(kind), code_(code) {}
    Kind kind_;
    uint32_t code_;
};

class WlanError {
public:
    enum class Kind { NoError, BufferOverflow, InvalidParameter, NotEnoughMemory, NoData, InvalidState,
                      RemoteSessionLimitExceeded, Other };
    static WlanError fromCode(uint32_t code);
    Kind kind() const { return kind_; }
    uint32_t code() const { return code_; }
    std::string debug() const;
    friend bool operator==(const WlanError &, const WlanError &) = default;

private:
    WlanError(Kind kind, uint32_t code) : kind_(kind), code_(code) {}
    Kind kind_;
    uint32_t code_;
};

using NetworkInfoError = std::variant<IpHelperError, WlanError>;

// The Windows code for an errno of a netlink call (ENOMEM → 8, EINVAL → 87,
// ENOBUFS → 111, ENODEV → 1168; others keep their value under bit 29).
uint32_t codeFromErrno(int error);

}  // namespace network_info
