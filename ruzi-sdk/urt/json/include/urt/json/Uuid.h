#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace urt::json {

class JsonReader;
class JsonWriter;

// A 128-bit UUID. Read from 32 hexadecimal digits, the hyphenated
// 8-4-4-4-12 form, or that form after "urn:uuid:", digits in either case;
// written as 36 lower-case hyphenated characters.
class Uuid {
public:
    Uuid() = default; // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16> &bytes) : m_bytes(bytes) {}

    // The UUID, or nullopt with a description of the fault in *why.
    static std::optional<Uuid> parse(std::string_view text, std::string *why = nullptr);

    const std::array<std::uint8_t, 16> &bytes() const { return m_bytes; }
    bool isNil() const;
    std::string toString() const;

    bool operator==(const Uuid &) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

// A UUID string value: wrong JSON types expect "a UUID string"; text that
// does not parse fails with "UUID parsing failed: " and the reason.
Uuid readUuid(JsonReader &reader);
void writeUuid(JsonWriter &writer, const Uuid &uuid);

} // namespace urt::json
