#include "urt/json/JsonTokenizer.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace urt::json {
namespace {

// RapidJSON's MemoryStream with the read position exposed to the handler.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    Handler(std::vector<Token> &tokens, const rapidjson::MemoryStream &stream)
        : m_tokens(tokens), m_stream(stream)
    {
    }

    bool depthExceeded() const { return m_depthExceeded; }

    bool Null() { return push(TokenKind::Null); }
    bool Bool(bool b)
    {
        push(TokenKind::Bool);
        m_tokens.back().boolean = b;
        return true;
    }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return push(TokenKind::Number, s, n); }
    bool String(const char *s, rapidjson::SizeType n, bool) { return push(TokenKind::String, s, n); }
    bool Key(const char *s, rapidjson::SizeType n, bool) { return push(TokenKind::Key, s, n); }
    bool StartObject() { return open(TokenKind::StartObject); }
    bool EndObject(rapidjson::SizeType) { return close(TokenKind::EndObject); }
    bool StartArray() { return open(TokenKind::StartArray); }
    bool EndArray(rapidjson::SizeType) { return close(TokenKind::EndArray); }

    // The handlers RawNumber replaces; RapidJSON never calls them with
    // kParseNumbersAsStringsFlag.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

private:
    bool push(TokenKind kind, const char *s = nullptr, std::size_t n = 0)
    {
        Token t;
        t.kind = kind;
        if (s)
            t.text.assign(s, n);
        t.end = m_stream.Tell();
        m_tokens.push_back(std::move(t));
        return true;
    }
    bool open(TokenKind kind)
    {
        if (++m_depth > JsonTokenizer::kMaxDepth) {
            m_depthExceeded = true;
            return false;
        }
        return push(kind);
    }
    bool close(TokenKind kind)
    {
        --m_depth;
        return push(kind);
    }

    std::vector<Token> &m_tokens;
    const rapidjson::MemoryStream &m_stream;
    int m_depth = 0;
    bool m_depthExceeded = false;
};

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Decoded strings must be valid UTF-8: RapidJSON checks the raw bytes but
// lets a lone surrogate escape (\ud800) through as an encoded surrogate.
bool hasEncodedSurrogate(const std::string &s)
{
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0)
            return true;
    }
    return false;
}

Token errorToken(std::string message, std::size_t offset, std::string_view text)
{
    Token t;
    t.kind = TokenKind::Error;
    t.text = std::move(message);
    t.end = offset;
    // Errors at the very end mean the text stopped early.
    t.boolean = offset >= text.size();
    return t;
}

} // namespace

std::vector<Token> JsonTokenizer::tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    if (text.size() > kMaxTextSize) {
        Token t = errorToken("input longer than " + std::to_string(kMaxTextSize) + " bytes", 0, text);
        t.boolean = false;
        tokens.push_back(std::move(t));
        return tokens;
    }
    rapidjson::MemoryStream stream(text.data(), text.size());
    Handler handler(tokens, stream);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag
        | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (result.IsError()) {
        std::size_t offset = result.Offset();
        if (handler.depthExceeded()) {
            tokens.push_back(errorToken("recursion limit exceeded", offset, text));
        } else {
            // RapidJSON's sentences end in a period; the position follows.
            std::string message = rapidjson::GetParseError_En(result.Code());
            if (!message.empty() && message.back() == '.')
                message.pop_back();
            tokens.push_back(errorToken(std::move(message), offset, text));
        }
        return tokens;
    }
    for (const Token &t : tokens) {
        if ((t.kind == TokenKind::String || t.kind == TokenKind::Key) && hasEncodedSurrogate(t.text)) {
            // Cut the tokens at the faulty string so earlier faults still win.
            std::size_t end = t.end;
            while (!tokens.empty() && tokens.back().end >= end)
                tokens.pop_back();
            tokens.push_back(errorToken("lone surrogate in string escape", end, text));
            return tokens;
        }
    }
    std::size_t pos = stream.Tell();
    while (pos < text.size() && isJsonWhitespace(text[pos]))
        ++pos;
    if (pos < text.size()) {
        Token t = errorToken("trailing characters", pos, text);
        t.boolean = false;
        tokens.push_back(std::move(t));
    } else {
        Token t;
        t.kind = TokenKind::End;
        t.end = pos;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

} // namespace urt::json
