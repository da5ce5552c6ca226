#pragma once

#include "doh/ResolverSettings.h"
#include "net/SocketAddress.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <string>
#include <string_view>

namespace proxy::doh {

enum class QueryType { A, AAAA };

inline constexpr const char *kDnsTimeoutError = "DNS timeout error.";
inline constexpr const char *kDnsResponseError = "DNS response error.";

// "/dns-query?name=<name, percent-encoded>&type=A" (or AAAA): every byte but
// letters, digits, '-', '.', '_' and '~' becomes '%' and two hex digits.
std::string queryPath(std::string_view name, QueryType type);

// One query on a connection of its own. The addresses of the answer in
// answer order (possibly none); the HTTPS client's error when the resolver
// cannot be reached; "DNS timeout error." when no response is complete
// within the time-out after the request was written; "DNS response error."
// for a failed read, a non-2xx status, a non-zero "Status" or no "Answer";
// invalid data or unexpected end of file for a body that is not a record.
urt::Async<urt::Result<urt::net::AddressList>> doh_query(ResolverSettings settings, std::string name, QueryType type);

} // namespace proxy::doh
