#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace urt::json {

// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
class Base64 {
public:
    static std::string encode(const std::uint8_t *data, std::size_t size);
    // Strict: length a multiple of four, padding only at the end, no
    // whitespace, unused trailing bits zero. nullopt for anything else.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
};

} // namespace urt::json
