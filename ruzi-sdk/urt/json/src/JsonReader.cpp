#include "urt/json/JsonReader.h"

#include <charconv>

namespace urt::json {
namespace {

bool isIntegerLiteral(std::string_view text)
{
    return text.find_first_of(".eE") == std::string_view::npos;
}

} // namespace

JsonReader::JsonReader(std::string_view text) : m_text(text), m_tokens(text)
{
}

const Token &JsonReader::peek() const
{
    const Token &t = m_tokens.at(m_pos);
    if (t.kind == TokenKind::Error) {
        throw ReadFailure(JsonError::atOffset(t.text, m_text, t.end,
                                              t.boolean ? JsonError::Category::Eof : JsonError::Category::Syntax));
    }
    return t;
}

const Token &JsonReader::next()
{
    const Token &t = peek();
    if (t.kind == TokenKind::End)
        fail("EOF while parsing a value");
    ++m_pos;
    return t;
}

void JsonReader::finish()
{
    if (peek().kind != TokenKind::End)
        fail("trailing characters");
}

void JsonReader::skipValue()
{
    int depth = 0;
    do {
        const Token &t = next();
        if (t.kind == TokenKind::StartObject || t.kind == TokenKind::StartArray)
            ++depth;
        else if (t.kind == TokenKind::EndObject || t.kind == TokenKind::EndArray)
            --depth;
    } while (depth > 0);
}

bool JsonReader::takeNull()
{
    if (peek().kind != TokenKind::Null)
        return false;
    ++m_pos;
    return true;
}

std::string JsonReader::readString(std::string_view expected)
{
    const Token &t = next();
    if (t.kind != TokenKind::String)
        failInvalidType(t, expected);
    return t.text;
}

std::uint64_t JsonReader::readUnsigned(std::uint64_t max, std::string_view expected)
{
    const Token &t = next();
    if (t.kind != TokenKind::Number || !isIntegerLiteral(t.text))
        failInvalidType(t, expected);
    std::string_view digits = t.text;
    if (digits.front() == '-') {
        // -0 is zero; anything below it is out of an unsigned field's range.
        digits.remove_prefix(1);
        if (digits != "0")
            fail("invalid value: integer `" + t.text + "`, expected " + std::string(expected));
    }
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        failInvalidType(t, expected); // beyond 64 bits: not an integer JSON can give us exactly
    if (value > max)
        fail("invalid value: integer `" + t.text + "`, expected " + std::string(expected));
    return value;
}

std::string JsonReader::describeUnexpected(const Token &token)
{
    switch (token.kind) {
    case TokenKind::Null: return "null";
    case TokenKind::Bool: return token.boolean ? "boolean `true`" : "boolean `false`";
    case TokenKind::Number:
        if (isIntegerLiteral(token.text)) {
            // Integers wider than 64 bits only fit a floating-point value.
            std::int64_t s;
            std::uint64_t u;
            const char *b = token.text.data();
            const char *e = b + token.text.size();
            if (std::from_chars(b, e, s).ec == std::errc() || std::from_chars(b, e, u).ec == std::errc())
                return "integer `" + token.text + "`";
        }
        return "floating point `" + token.text + "`";
    case TokenKind::String: return "string " + quoteForDescription(token.text);
    case TokenKind::StartObject: return "map";
    case TokenKind::StartArray: return "sequence";
    default: return "unexpected token";
    }
}

void JsonReader::fail(std::string message) const
{
    std::size_t offset = m_pos == 0 ? 0 : m_tokens.at(m_pos - 1).end;
    // Columns point at the last byte read, as a reader stopping there would.
    std::size_t at = offset == 0 ? 0 : offset - 1;
    throw ReadFailure(JsonError::atOffset(std::move(message), m_text, at, JsonError::Category::Data));
}

void JsonReader::failInvalidType(const Token &found, std::string_view expected) const
{
    fail("invalid type: " + describeUnexpected(found) + ", expected " + std::string(expected));
}

void JsonReader::failInvalidLength(std::size_t length, std::string_view expected) const
{
    fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

void JsonReader::failMissingField(std::string_view key) const
{
    fail("missing field `" + std::string(key) + "`");
}

void JsonReader::failDuplicateField(std::string_view key) const
{
    fail("duplicate field `" + std::string(key) + "`");
}

} // namespace urt::json
