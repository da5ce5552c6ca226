/*
 * Sorts numeric codes into typed errors for the address and wireless queries and gives them a
 * printable form. Errno values first pass through codeFromErrno, which yields numbers that the
 * fromCode functions recognise: ENODEV becomes 1168, then NotFound in IpHelperError. The number is
 * kept, so a code without its own kind still prints.
 */
#include "network_info/Errors.h"

#include <cerrno>

namespace network_info {

IpHelperError IpHelperError::fromCode(uint32_t code)
{
    switch (code) {
    case 0: return {Kind::NoError, code};
    case 111: return {Kind::BufferOverflow, code};
    case 8: return {Kind::InsufficientMemory, code};
    case 87: return {Kind::InvalidParameter, code};
    case 232: return {Kind::NoData, code};
    case 1168: return {Kind::NotFound, code};
    default: return {Kind::Other, code};
    }
}

std::string IpHelperError::debug() const
{
    switch (kind_) {
    case Kind::NoError: return "NoError";
    case Kind::BufferOverflow: return "BufferOverflow";
    case Kind::InsufficientMemory: return "InsufficientMemory";
    case Kind::InvalidParameter: return "InvalidParameter";
    case Kind::NoData: return "NoData";
    case Kind::NotFound: return "NotFound";
    case Kind::Other: break;
    }
    return "Other(" + std::to_string(code_) + ")";
}

// Recognises a different set from IpHelperError: 1168 has no case here and becomes Other(1168),
// and 0 becomes Other(0).
WlanError WlanError::fromCode(uint32_t code)
{
    switch (code) {
    case 111: return {Kind::BufferOverflow, code};
    case 87: return {Kind::InvalidParameter, code};
    case 8: return {Kind::NotEnoughMemory, code};
    case 232: return {Kind::NoData, code};
    case 5023: return {Kind::InvalidState, code};
    default: return {Kind::Other, code};
    }
}

std::string WlanError::debug() const
{
    switch (kind_) {
    case Kind::NoError: return "NoError";
    case Kind::BufferOverflow: return "BufferOverflow";
    case Kind::InvalidParameter: return "InvalidParameter";
    case Kind::NotEnoughMemory: return "NotEnoughMemory";
    case Kind::NoData: return "NoData";
    case Kind::InvalidState: return "InvalidState";
    case Kind::RemoteSessionLimitExceeded: return "RemoteSessionLimitExceeded";
    case Kind::Other: break;
    }
    return "Other(" + std::to_string(code_) + ")";
}

uint32_t codeFromErrno(int error)
{
    switch (error) {
    case ENOMEM: return 8;
    case EINVAL: return 87;
    case ENOBUFS: return 111;
    case ENODEV: return 1168;
    // Bit 29 keeps untranslated errno values apart from the codes above. Without it ENOEXEC, which
    // is 8 on Linux, would read as a memory shortage; with it the result is 536870920.
    default: return (1u << 29) | static_cast<uint32_t>(error);
    }
}

}  // namespace network_info
