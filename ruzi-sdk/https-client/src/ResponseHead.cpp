#include "https_client/ResponseHead.h"

#include "HttpSyntax.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace https_client {
namespace {

constexpr std::string_view kVersionPrefix = "HTTP/1.";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

ResponseHead malformed(std::string reason)
{
    ResponseHead head;
    head.state = ResponseHead::State::Malformed;
    head.error = std::move(reason);
    return head;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "HTTP/1.x NNN" with an optional " reason".
bool parseStatusLine(std::string_view line, ResponseHead &head)
{
    if (line.size() < 12 || !isDigit(line[7]) || line[8] != ' ')
        return false;
    std::string_view code = line.substr(9, 3);
    if (!std::all_of(code.begin(), code.end(), isDigit))
        return false;
    if (line.size() > 12 && (line[12] != ' ' || !syntax::isFieldValue(line.substr(13))))
        return false;
    head.status = static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
    return true;
}

std::string_view trimOws(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> parseField(std::string_view line, ResponseHead &head)
{
    if (line.front() == ' ' || line.front() == '\t')
        return "folded header line";
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !syntax::isToken(line.substr(0, colon)))
        return "invalid header name";
    std::string_view value = trimOws(line.substr(colon + 1));
    if (!syntax::isFieldValue(value))
        return "invalid header value";
    if (head.fields.size() == ResponseHead::kMaxFields)
        return "too many header fields";
    head.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return std::nullopt;
}

} // namespace

ResponseHead ResponseHead::parse(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // A wrong start is reported at once rather than after the whole head.
    if (text.substr(0, kVersionPrefix.size()) != kVersionPrefix.substr(0, std::min(text.size(), kVersionPrefix.size())))
        return malformed("invalid HTTP version");
    std::size_t end = text.find(kHeadEnd);
    if (end == std::string_view::npos)
        return ResponseHead{};
    ResponseHead head;
    std::string_view rest = text.substr(0, end + 2);
    bool first = true;
    while (!rest.empty()) {
        std::size_t eol = rest.find("\r\n");
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return malformed("bare line break in head");
        if (first) {
            if (!parseStatusLine(line, head))
                return malformed("invalid status line");
            if (head.status < 100)
                return malformed("status code below 100");
            first = false;
        } else if (std::optional<std::string> error = parseField(line, head)) {
            return malformed(*error);
        }
    }
    head.state = State::Complete;
    head.length = end + kHeadEnd.size();
    return head;
}

} // namespace https_client
