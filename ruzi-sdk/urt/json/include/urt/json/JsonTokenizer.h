#pragma once

#include "urt/json/JsonError.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace urt::json {

enum class TokenKind { Null, Bool, Number, String, Key, StartObject, EndObject, StartArray, EndArray, End, Error };

// One JSON token. Strings and keys hold their decoded bytes, numbers their
// literal text (so integers are judged exactly, never through a double).
struct Token {
    TokenKind kind = TokenKind::End;
    bool boolean = false;
    std::string text;
    std::size_t end = 0; // byte offset just past the token
};

// Splits one complete JSON text into tokens with RapidJSON's strict SAX
// reader: UTF-8 validated, no comments, no NaN, nesting bounded. The list
// always ends with End (only whitespace followed the value) or with Error
// carrying the first syntax, depth or trailing-content fault, so a record
// reader meets the faults in text order and reports the first one.
class JsonTokenizer {
public:
    // Arrays and objects may nest this many levels; one more fails.
    static constexpr int kMaxDepth = 127;
    // Longer texts are refused before any parsing: no record of the SDK
    // comes near it, and tokens cost far more memory than their text.
    static constexpr std::size_t kMaxTextSize = 4u << 20;

    static std::vector<Token> tokenize(std::string_view text);
};

} // namespace urt::json
