#pragma once
// Character classes of HTTP/1.1 (RFC 9110 section 5.6).
#include <cstdint>
#include <string_view>

namespace https_client::syntax {

bool isTokenChar(std::uint8_t c);
// A field value byte: visible characters, space, tab and obs-text.
bool isFieldValueChar(std::uint8_t c);

bool isToken(std::string_view text);
bool isFieldValue(std::string_view text);
// A request target: visible characters only (no space, no control byte).
bool isRequestTarget(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace https_client::syntax

namespace https_client::syntax {

bool isUtf8(std::string_view text);

} // namespace https_client::syntax
