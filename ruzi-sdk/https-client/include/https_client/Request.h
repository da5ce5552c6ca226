#pragma once

#include "https_client/Method.h"
#include "https_client/Stream.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace https_client {

class Client;

// One header name (lower case) with its values in the order they were added.
struct HeaderEntry {
    std::string name;
    std::vector<std::string> values;
};
using HeaderMap = std::vector<HeaderEntry>;

// One request: method, path (with query) and headers. Its client must
// outlive it and every send it starts.
class Request {
public:
    Request(const Client &client, Method method, std::string path);

    // Adds one value. The name is lower-cased; a name added again keeps its
    // first place and gains a further value.
    Request &header(std::string_view name, std::string value);

    // Connects (by the fixed address, or by name with both families raced),
    // writes the whole request and yields the reading side. A path, header
    // or host that cannot be written as HTTP/1.1 fails before any socket is
    // opened. The body must stay valid until the send completes.
    urt::Async<urt::Result<Stream>> send(std::span<const std::uint8_t> body) const;

    const Client &client() const { return *m_client; }
    Method method() const { return m_method; }
    const std::string &path() const { return m_path; }
    const HeaderMap &headers() const { return m_headers; }

private:
    const Client *m_client;
    Method m_method;
    std::string m_path;
    HeaderMap m_headers;
};

} // namespace https_client
