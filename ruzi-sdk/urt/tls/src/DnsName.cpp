/*
 * Checks host name syntax label by label before a name is used for SNI and certificate matching.
 * IPv4 text is refused by its all-digit last label and IPv6 text by its colons.
 */
#include "urt/tls/DnsName.h"

namespace urt::tls {
namespace {

bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isAllDigits(std::string_view label)
{
    for (char c : label) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

std::optional<TlsError> checkDnsName(std::string_view host)
{
    const TlsError invalid{"invalid dns name"};
    // One trailing dot is allowed; a lone dot becomes empty and is refused.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253)
        return invalid;
    std::string_view last;
    while (!host.empty()) {
        std::size_t dot = host.find('.');
        std::string_view label = host.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return invalid;
        for (char c : label) {
            if (!isLabelChar(c))
                return invalid;
        }
        last = label;
        host = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
        // For "a.." one dot is stripped above, and the remaining "a." leaves nothing after its
        // dot.
        if (dot != std::string_view::npos && host.empty())
            return invalid; // an empty label between dots
    }
    if (isAllDigits(last))
        return invalid;
    return std::nullopt;
}

} // namespace urt::tls
