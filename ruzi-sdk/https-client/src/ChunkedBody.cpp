#include "ChunkedBody.h"

#include "text/HexDigit.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace https_client {
namespace {

using urt::IoError;

IoError broken(const char *why)
{
    return IoError::withMessage(IoError::Kind::InvalidData, why);
}

std::optional<std::size_t> hexValue(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    std::size_t value = 0;
    for (char c : line) {
        const int digit = urt::text::hexDigitValue(c);
        if (digit < 0 || value > (std::numeric_limits<std::size_t>::max() - digit) / 16)
            return std::nullopt;
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    return value;
}

bool crlfAt(const ReceiveBuffer &buffer, std::size_t at)
{
    return buffer.bytes()[at] == '\r' && buffer.bytes()[at + 1] == '\n';
}

// Parses one size line when it is complete; false when it is not yet.
std::optional<IoError> takeSizeLine(ChunkCursor &c, ReceiveBuffer &buffer, std::size_t maxBody, bool &progressed)
{
    std::string_view pending(reinterpret_cast<const char *>(buffer.bytes().data()) + c.parsed,
                             buffer.length() - c.parsed);
    std::size_t eol = pending.find("\r\n");
    if (eol == std::string_view::npos) {
        if (pending.size() > kMaxChunkSizeLine)
            return broken("chunk size line too long");
        return std::nullopt;
    }
    std::optional<std::size_t> size = hexValue(pending.substr(0, eol));
    if (!size)
        return broken("invalid chunk size line");
    if (*size > maxBody - c.decoded)
        return broken("response body too large");
    c.parsed += eol + 2;
    c.remaining = *size;
    c.expect = *size == 0 ? ChunkCursor::Expect::LastLineEnd : ChunkCursor::Expect::Data;
    progressed = true;
    return std::nullopt;
}

} // namespace

std::optional<IoError> read_chunk(ChunkCursor &c, ReceiveBuffer &buffer, std::size_t maxBody)
{
    bool progressed = true;
    while (progressed && c.expect != ChunkCursor::Expect::Done) {
        progressed = false;
        std::size_t available = buffer.length() - c.parsed;
        switch (c.expect) {
        case ChunkCursor::Expect::SizeLine:
            if (std::optional<IoError> e = takeSizeLine(c, buffer, maxBody, progressed))
                return e;
            break;
        case ChunkCursor::Expect::Data:
            if (std::size_t n = std::min(available, c.remaining)) {
                std::memmove(buffer.data() + c.decoded, buffer.data() + c.parsed, n);
                c.decoded += n;
                c.parsed += n;
                c.remaining -= n;
                progressed = true;
            }
            if (c.remaining == 0)
                c.expect = ChunkCursor::Expect::DataEnd;
            break;
        case ChunkCursor::Expect::DataEnd:
        case ChunkCursor::Expect::LastLineEnd:
            if (available < 2)
                break;
            if (!crlfAt(buffer, c.parsed))
                return broken(c.expect == ChunkCursor::Expect::DataEnd ? "chunk data not followed by CR LF"
                                                                         : "trailer fields are not supported");
            c.parsed += 2;
            c.expect = c.expect == ChunkCursor::Expect::DataEnd ? ChunkCursor::Expect::SizeLine
                                                                : ChunkCursor::Expect::Done;
            progressed = true;
            break;
        case ChunkCursor::Expect::Done:
            break;
        }
    }
    return std::nullopt;
}

urt::Async<urt::Result<void>> read_chunked_body(Stream &stream, ReceiveBuffer &buffer, std::size_t maxBody)
{
    ChunkCursor cursor;
    // Room for the body and one unparsed size line with its line end.
    const std::size_t limit = maxBody + kMaxChunkSizeLine + 2;
    for (;;) {
        if (std::optional<IoError> e = read_chunk(cursor, buffer, maxBody))
            co_return *e;
        if (cursor.expect == ChunkCursor::Expect::Done)
            break;
        // Only the unparsed tail moves: it is at most one size line long.
        buffer.moveDown(cursor.parsed, cursor.decoded);
        cursor.parsed = cursor.decoded;
        urt::Result<void> more = co_await stream.readMore(buffer, limit, "response body too large");
        if (!more)
            co_return more.error();
    }
    buffer.truncate(cursor.decoded);
    co_return urt::Result<void>();
}

} // namespace https_client
