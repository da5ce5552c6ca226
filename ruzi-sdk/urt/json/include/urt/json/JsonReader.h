#pragma once

#include "urt/json/JsonError.h"
#include "urt/json/JsonTokenizer.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace urt::json {

// Thrown inside a read only; every public read catches it and returns the
// error, so no partly read record ever leaves a reader.
struct ReadFailure : std::exception {
    explicit ReadFailure(JsonError e) : error(std::move(e)) {}
    const char *what() const noexcept override { return "json read failure"; }
    JsonError error;
};

// A cursor over the tokens of one JSON text, with the typed reads the
// records are made of. Every fault throws ReadFailure naming the rule.
class JsonReader {
public:
    explicit JsonReader(std::string_view text);

    const Token &peek() const;
    // Consumes one token; a syntax fault at that point is thrown here.
    const Token &next();
    std::size_t position() const { return m_pos; }
    // Tokens made so far: reading stops making them at the first fault.
    std::size_t tokensMade() const { return m_tokens.made(); }
    void seek(std::size_t position) { m_pos = position; }

    // Only whitespace may follow the top-level value.
    void finish();
    // Skips one complete value, whatever it is.
    void skipValue();
    // True (and consumed) when the next value is null.
    bool takeNull();

    std::string readString(std::string_view expected = "a string");
    std::uint64_t readUnsigned(std::uint64_t max, std::string_view expected);

    [[noreturn]] void fail(std::string message) const;
    [[noreturn]] void failInvalidType(const Token &found, std::string_view expected) const;
    [[noreturn]] void failInvalidLength(std::size_t length, std::string_view expected) const;
    [[noreturn]] void failMissingField(std::string_view key) const;
    [[noreturn]] void failDuplicateField(std::string_view key) const;

    // "string \"abc\"", "integer `5`", "map"... as invalid-type errors name
    // what they found. Consumes nothing.
    static std::string describeUnexpected(const Token &token);

private:
    std::string_view m_text;
    mutable JsonTokenizer m_tokens;
    std::size_t m_pos = 0;
};

// Reads one top-level value with readRoot(JsonReader&) and checks that only
// whitespace follows it.
template <class T, class F>
bool readDocument(std::string_view text, F &&readRoot, T &out, JsonError &error)
{
    try {
        JsonReader reader(text);
        T value = readRoot(reader);
        reader.finish();
        out = std::move(value);
        return true;
    } catch (const ReadFailure &failure) {
        error = failure.error;
        return false;
    }
}

} // namespace urt::json
