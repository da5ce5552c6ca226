#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace urt::json {

// One failed read: what rule was broken and where reading stopped. Line and
// column are 1-based; the column counts bytes.
class JsonError {
public:
    // Syntax: the text is not well-formed JSON. Eof: the text ended early.
    // Data: well-formed JSON whose values break a record's rules.
    enum class Category { Syntax, Eof, Data };

    JsonError() = default;
    JsonError(std::string message, std::size_t line, std::size_t column, Category category);

    // Builds the error for a byte offset into the text that was read.
    static JsonError atOffset(std::string message, std::string_view text, std::size_t offset,
                              Category category);

    const std::string &message() const { return m_message; }
    std::size_t line() const { return m_line; }
    std::size_t column() const { return m_column; }
    Category category() const { return m_category; }
    bool isEof() const { return m_category == Category::Eof; }

    // "missing field `v6` at line 1 column 20"
    std::string display() const;
    // Error("missing field `v6`", line: 1, column: 20): the structured form
    // that failure texts embed.
    std::string describe() const;

    bool operator==(const JsonError &) const = default;

private:
    std::string m_message;
    std::size_t m_line = 0;
    std::size_t m_column = 0;
    Category m_category = Category::Data;
};

// Quotes a text for structured descriptions: double quotes around it,
// quotation marks, backslashes and control characters escaped.
std::string quoteForDescription(std::string_view text);

} // namespace urt::json
