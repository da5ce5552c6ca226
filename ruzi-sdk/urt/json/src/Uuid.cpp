#include "urt/json/Uuid.h"

#include "urt/json/JsonReader.h"
#include "urt/json/JsonWriter.h"

#include "text/HexDigit.h"

namespace urt::json {
namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";

std::string describeCharacter(char c, std::size_t index, std::string_view expected)
{
    std::string found = static_cast<unsigned char>(c) < 0x80 && c >= 0x20 ? std::string("`") + c + "`"
                                                                           : std::string("a non-printable or non-ASCII byte");
    return "invalid character: expected " + std::string(expected) + ", found " + found + " at "
        + std::to_string(index + 1);
}

bool fail(std::string *why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

// Reads 32 digits from text, skipping the hyphens of the 36-character form.
bool readDigits(std::string_view text, std::size_t offset, bool hyphenated, std::array<std::uint8_t, 16> &out,
                std::string *why)
{
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphenHere = hyphenated && (i == 8 || i == 13 || i == 18 || i == 23);
        if (hyphenHere) {
            if (text[i] != '-')
                return fail(why, describeCharacter(text[i], offset + i, "`-`"));
            continue;
        }
        int v = urt::text::hexDigitValue(text[i]);
        if (v < 0)
            return fail(why, describeCharacter(text[i], offset + i, "[0-9a-fA-F]"));
        out[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : out[digit / 2] | v);
        ++digit;
    }
    return true;
}

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text, std::string *why)
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t offset = 0;
    if (text.size() == 45) {
        if (text.substr(0, kUrnPrefix.size()) != kUrnPrefix) {
            fail(why, "invalid prefix: expected `urn:uuid:` before a 45-character UUID");
            return std::nullopt;
        }
        offset = kUrnPrefix.size();
        text.remove_prefix(offset);
    }
    bool ok = false;
    if (text.size() == 36)
        ok = readDigits(text, offset, true, bytes, why);
    else if (text.size() == 32)
        ok = readDigits(text, offset, false, bytes, why);
    else
        fail(why, "invalid length: expected 32, 36 or 45 characters, found " + std::to_string(text.size() + offset));
    if (!ok)
        return std::nullopt;
    return Uuid(bytes);
}

bool Uuid::isNil() const
{
    for (std::uint8_t b : m_bytes) {
        if (b != 0)
            return false;
    }
    return true;
}

std::string Uuid::toString() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[m_bytes[i] >> 4];
        out += kHex[m_bytes[i] & 0xf];
    }
    return out;
}

Uuid readUuid(JsonReader &reader)
{
    std::string text = reader.readString("a UUID string");
    std::string why;
    std::optional<Uuid> uuid = Uuid::parse(text, &why);
    if (!uuid)
        reader.fail("UUID parsing failed: " + why);
    return *uuid;
}

void writeUuid(JsonWriter &writer, const Uuid &uuid)
{
    writer.string(uuid.toString());
}

} // namespace urt::json
