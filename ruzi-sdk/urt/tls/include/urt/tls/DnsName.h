#pragma once

#include "urt/tls/TlsError.h"

#include <optional>
#include <string_view>

namespace urt::tls {

// Whether a host name can be sent as the server name and matched against a
// certificate: labels of 1 to 63 letters, digits, hyphens or underscores, not
// starting or ending with a hyphen, 253 characters at most, an optional final
// dot. An IP address text is not a DNS name (its last label is numeric, or it
// holds colons). nullopt when valid.
std::optional<TlsError> checkDnsName(std::string_view host);

} // namespace urt::tls
