#pragma once

#include "rt/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace https_client {

class Request;

// The request text in one buffer: request line, Host, User-Agent (when
// set), Content-Length (when the body is not empty), the headers in map
// order, the empty line and the body. A path, host, header name or value
// that would change the shape of the request (control characters, line
// breaks, spaces in the path) gives an invalid-data error instead.
urt::Result<std::vector<std::uint8_t>> encode_request(const Request &request, std::span<const std::uint8_t> body);

} // namespace https_client
