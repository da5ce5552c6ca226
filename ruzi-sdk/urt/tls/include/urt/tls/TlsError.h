#pragma once

#include <string>
#include <variant>

namespace urt::tls {

// A TLS protocol, certificate-chain or host-name failure, or a refused host
// name, in OpenSSL's words.
struct TlsError {
    std::string message;
    bool operator==(const TlsError &) const = default;
};

// A value or the TLS error that prevented it.
template <class T>
using TlsOutcome = std::variant<T, TlsError>;

} // namespace urt::tls
