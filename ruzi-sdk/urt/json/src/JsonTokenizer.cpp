#include "urt/json/JsonTokenizer.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <string>

namespace urt::json {
namespace {

// Makes the tokens from index `skip` (those before it exist already) up to
// `limit`, then stops the parse. Depth is counted over the whole text.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    Handler(std::deque<Token> &tokens, const rapidjson::MemoryStream &stream, std::size_t limit)
        : m_tokens(tokens), m_stream(stream), m_skip(tokens.size()), m_limit(limit)
    {
    }

    bool depthExceeded() const { return m_depthExceeded; }
    bool reachedLimit() const { return m_reachedLimit; }
    bool surrogateFound() const { return m_surrogate; }
    std::size_t surrogateEnd() const { return m_surrogateEnd; }

    bool Null() { return emit(TokenKind::Null); }
    bool Bool(bool b) { return emit(TokenKind::Bool, nullptr, 0, b); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return emit(TokenKind::Number, s, n); }
    bool String(const char *s, rapidjson::SizeType n, bool) { return emit(TokenKind::String, s, n); }
    bool Key(const char *s, rapidjson::SizeType n, bool) { return emit(TokenKind::Key, s, n); }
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
    bool emit(TokenKind kind, const char *s = nullptr, std::size_t n = 0, bool boolean = false);
    bool open(TokenKind kind)
    {
        if (++m_depth > JsonTokenizer::kMaxDepth) {
            m_depthExceeded = true;
            return false;
        }
        return emit(kind);
    }
    bool close(TokenKind kind)
    {
        --m_depth;
        return emit(kind);
    }

    std::deque<Token> &m_tokens;
    const rapidjson::MemoryStream &m_stream;
    std::size_t m_skip;
    std::size_t m_limit;
    std::size_t m_index = 0;
    int m_depth = 0;
    bool m_depthExceeded = false;
    bool m_reachedLimit = false;
    bool m_surrogate = false;
    std::size_t m_surrogateEnd = 0;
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

bool Handler::emit(TokenKind kind, const char *s, std::size_t n, bool boolean)
{
    std::size_t index = m_index++;
    if (index < m_skip)
        return true;
    if (index >= m_limit) {
        m_reachedLimit = true;
        return false;
    }
    Token t;
    t.kind = kind;
    t.boolean = boolean;
    if (s)
        t.text.assign(s, n);
    t.end = m_stream.Tell();
    if ((kind == TokenKind::String || kind == TokenKind::Key) && hasEncodedSurrogate(t.text)) {
        m_surrogate = true;
        m_surrogateEnd = t.end;
        return false;
    }
    m_tokens.push_back(std::move(t));
    return true;
}

JsonTokenizer::JsonTokenizer(std::string_view text) : m_text(text)
{
    if (text.size() > kMaxTextSize) {
        Token t = errorToken("input longer than " + std::to_string(kMaxTextSize) + " bytes", 0, text);
        t.boolean = false;
        m_tokens.push_back(std::move(t));
        m_complete = true;
    }
}

const Token &JsonTokenizer::at(std::size_t index)
{
    if (index >= m_tokens.size() && !m_complete)
        produce(index);
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
}

void JsonTokenizer::produce(std::size_t index)
{
    const std::size_t limit = std::max(index + 1, m_tokens.size() + m_batch);
    m_batch *= 2;
    rapidjson::MemoryStream stream(m_text.data(), m_text.size());
    Handler handler(m_tokens, stream, limit);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag
        | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (handler.reachedLimit())
        return;
    m_complete = true;
    if (handler.surrogateFound()) {
        m_tokens.push_back(errorToken("lone surrogate in string escape", handler.surrogateEnd(), m_text));
        return;
    }
    if (result.IsError()) {
        std::size_t offset = result.Offset();
        if (handler.depthExceeded()) {
            m_tokens.push_back(errorToken("recursion limit exceeded", offset, m_text));
        } else {
            // RapidJSON's sentences end in a period; the position follows.
            std::string message = rapidjson::GetParseError_En(result.Code());
            if (!message.empty() && message.back() == '.')
                message.pop_back();
            m_tokens.push_back(errorToken(std::move(message), offset, m_text));
        }
        return;
    }
    std::size_t pos = stream.Tell();
    while (pos < m_text.size() && isJsonWhitespace(m_text[pos]))
        ++pos;
    Token t;
    if (pos < m_text.size()) {
        t = errorToken("trailing characters", pos, m_text);
        t.boolean = false;
    } else {
        t.kind = TokenKind::End;
        t.end = pos;
    }
    m_tokens.push_back(std::move(t));
}

} // namespace urt::json
