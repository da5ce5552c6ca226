#include "urt/json/JsonError.h"

#include <cstdio>

namespace urt::json {

JsonError::JsonError(std::string message, std::size_t line, std::size_t column, Category category)
    : m_message(std::move(message)), m_line(line), m_column(column), m_category(category)
{
}

JsonError JsonError::atOffset(std::string message, std::string_view text, std::size_t offset,
                              Category category)
{
    if (offset > text.size())
        offset = text.size();
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return JsonError(std::move(message), line, offset - lineStart + 1, category);
}

std::string JsonError::display() const
{
    return m_message + " at line " + std::to_string(m_line) + " column " + std::to_string(m_column);
}

std::string JsonError::describe() const
{
    return "Error(" + quoteForDescription(m_message) + ", line: " + std::to_string(m_line)
        + ", column: " + std::to_string(m_column) + ")";
}

std::string quoteForDescription(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

} // namespace urt::json
