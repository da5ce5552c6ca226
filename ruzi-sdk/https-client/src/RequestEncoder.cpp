#include "https_client/RequestEncoder.h"

#include "HttpSyntax.h"
#include "https_client/Client.h"
#include "https_client/Request.h"

#include <string>
#include <string_view>

namespace https_client {
namespace {

urt::IoError refused(std::string what)
{
    return urt::IoError::withMessage(urt::IoError::Kind::InvalidData, "invalid " + what + " in HTTP request");
}

void append(std::vector<std::uint8_t> &out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void appendLine(std::vector<std::uint8_t> &out, std::string_view name, std::string_view value)
{
    append(out, name);
    append(out, ": ");
    append(out, value);
    append(out, "\r\n");
}

// Everything that goes into the head, checked before a byte is written.
std::optional<urt::IoError> checkHead(const Request &request)
{
    const Client &client = request.client();
    if (!syntax::isRequestTarget(request.path()))
        return refused("path");
    if (!syntax::isRequestTarget(client.host()))
        return refused("host");
    if (client.userAgent() && !syntax::isFieldValue(*client.userAgent()))
        return refused("user agent");
    for (const HeaderEntry &entry : request.headers()) {
        if (!syntax::isToken(entry.name))
            return refused("header name");
        for (const std::string &value : entry.values)
            if (!syntax::isFieldValue(value))
                return refused("value of header " + entry.name);
    }
    return std::nullopt;
}

} // namespace

urt::Result<std::vector<std::uint8_t>> encode_request(const Request &request, std::span<const std::uint8_t> body)
{
    if (std::optional<urt::IoError> error = checkHead(request))
        return *error;
    const Client &client = request.client();
    std::vector<std::uint8_t> out;
    out.reserve(256 + request.path().size() + body.size());
    append(out, methodText(request.method()));
    append(out, " ");
    append(out, request.path());
    append(out, " HTTP/1.1\r\n");
    appendLine(out, "Host", client.host());
    if (client.userAgent())
        appendLine(out, "User-Agent", *client.userAgent());
    if (!body.empty())
        appendLine(out, "Content-Length", std::to_string(body.size()));
    for (const HeaderEntry &entry : request.headers())
        for (const std::string &value : entry.values)
            appendLine(out, entry.name, value);
    append(out, "\r\n");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace https_client
