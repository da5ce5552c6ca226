#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace urt::json {

// Appends compact JSON (no whitespace between tokens) to a byte buffer and
// places the commas. Strings escape the quotation mark and the backslash,
// \b \f \n \r \t, every other byte below 0x20 as \u00xx in lower case; every
// other byte, "/" and non-ASCII included, is written as it is.
class JsonWriter {
public:
    explicit JsonWriter(std::string &out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view key);
    void string(std::string_view value);
    void unsignedNumber(std::uint64_t value);
    void null();

    // The JSON string form of text, quotes included.
    static void appendEscaped(std::string &out, std::string_view text);

private:
    void beforeValue();

    std::string &m_out;
    // One entry per open container: whether a value was written in it.
    std::vector<bool> m_hasValue;
    bool m_afterKey = false;
};

} // namespace urt::json
