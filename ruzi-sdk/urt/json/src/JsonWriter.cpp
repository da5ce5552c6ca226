#include "urt/json/JsonWriter.h"

namespace urt::json {

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasValue.empty()) {
        if (m_hasValue.back())
            m_out += ',';
        m_hasValue.back() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_hasValue.push_back(false);
}

void JsonWriter::endObject()
{
    m_hasValue.pop_back();
    m_out += '}';
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_hasValue.push_back(false);
}

void JsonWriter::endArray()
{
    m_hasValue.pop_back();
    m_out += ']';
}

void JsonWriter::key(std::string_view key)
{
    beforeValue();
    appendEscaped(m_out, key);
    m_out += ':';
    m_afterKey = true;
}

void JsonWriter::string(std::string_view value)
{
    beforeValue();
    appendEscaped(m_out, value);
}

void JsonWriter::unsignedNumber(std::uint64_t value)
{
    beforeValue();
    m_out += std::to_string(value);
}

void JsonWriter::null()
{
    beforeValue();
    m_out += "null";
}

void JsonWriter::appendEscaped(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace urt::json
