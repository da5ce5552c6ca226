#include "rt/IoError.h"

#include "WinCodes.h"

namespace urt {

IoError::IoError(Kind kind, uint32_t code, std::string message)
    : kind_(kind), code_(code), message_(std::move(message))
{
}

IoError IoError::os(uint32_t code)
{
    return IoError(Kind::Os, code, {});
}

IoError IoError::withMessage(Kind kind, std::string message)
{
    return IoError(kind, 0, std::move(message));
}

IoError IoError::ofKind(Kind kind)
{
    return IoError(kind, 0, {});
}

IoError::Kind IoError::kind() const
{
    if (kind_ != Kind::Os)
        return kind_;
    switch (code_) {
    case cport::win::WSAEWOULDBLOCK: return Kind::WouldBlock;
    case cport::win::WSAECONNREFUSED: return Kind::ConnectionRefused;
    case cport::win::WSAEACCES: return Kind::PermissionDenied;
    default: return Kind::Other;
    }
}

std::optional<uint32_t> IoError::rawOsError() const
{
    if (kind_ == Kind::Os)
        return code_;
    return std::nullopt;
}

std::string IoError::describe() const
{
    if (kind_ == Kind::Os)
        return "os error " + std::to_string(code_);
    return message_;
}

}  // namespace urt
