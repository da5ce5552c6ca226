#pragma once

#include "https_client/Stream.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace https_client {

// One response: status (100 to 999), every header field in the order
// received, and the decoded body.
struct Response {
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    // The first field of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

// Bounds of one response. Servers here answer with a few kilobytes; the
// bounds keep a broken or hostile server from exhausting memory.
struct ReadLimits {
    std::size_t maxHead = 64 * 1024;
    std::size_t maxBody = 16 * 1024 * 1024;
};

// Reads the one response of a connection: the head, then a chunked body, a
// body of Content-Length bytes, or a body delimited by the server's close
// (which must come with close_notify, so a cut connection is not taken for
// a complete body). 1xx, 204 and 304 responses have no body. The stream
// must outlive the read; destroying the read cancels it.
urt::Async<urt::Result<Response>> https_read_response(Stream &stream, ReadLimits limits = {});

} // namespace https_client
