#pragma once

#include "urt/json/JsonError.h"

#include <cstddef>
#include <deque>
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

// The tokens of one JSON text, made as a reader asks for them, with
// RapidJSON's strict SAX reader: UTF-8 validated, no comments, no NaN,
// nesting bounded. The tokens end with End (only whitespace followed the
// value) or with Error carrying the first syntax, depth, trailing-content
// or size fault, so a record reader meets the faults in text order and
// reports the first one. A reader that stops at a fault early has paid only
// for the tokens it read: RapidJSON 1.1.0 cannot pause, so each further
// batch re-reads the text from its start up to a limit that doubles, which
// keeps the whole cost within about twice one full pass.
class JsonTokenizer {
public:
    // Arrays and objects may nest this many levels; one more fails.
    static constexpr int kMaxDepth = 127;
    // Longer texts are refused before any parsing: no record of the SDK
    // comes near it, and tokens cost far more memory than their text.
    static constexpr std::size_t kMaxTextSize = 4u << 20;

    explicit JsonTokenizer(std::string_view text);

    // The token at `index`; past the last one (End or Error), the last one.
    // References stay valid while the tokenizer lives.
    const Token &at(std::size_t index);
    // How many tokens have been made so far.
    std::size_t made() const { return m_tokens.size(); }

private:
    void produce(std::size_t index);

    std::string_view m_text;
    std::deque<Token> m_tokens;
    std::size_t m_batch = 64;
    bool m_complete = false;
};

} // namespace urt::json
