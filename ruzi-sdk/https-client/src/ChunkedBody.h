#pragma once
// Chunked transfer coding, decoded in place: chunk data is moved down over
// the size lines and CR LFs as it arrives, so the buffer holds the decoded
// body followed by at most one unparsed size line.
#include "https_client/ReceiveBuffer.h"
#include "https_client/Stream.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <cstddef>
#include <optional>

namespace https_client {

struct ChunkCursor {
    enum class Expect { SizeLine, Data, DataEnd, LastLineEnd, Done };
    Expect expect = Expect::SizeLine;
    std::size_t decoded = 0; // end of the decoded body
    std::size_t parsed = 0;  // first byte not yet looked at
    std::size_t remaining = 0; // data bytes of the current chunk still to come
};

// Longest size line taken: a bare hexadecimal number, leading zeros allowed.
inline constexpr std::size_t kMaxChunkSizeLine = 4096;

// Goes as far through the buffered bytes as they allow. An error when the
// coding is broken or the decoded body would pass `maxBody`; nothing when
// more bytes are needed or the body is done (cursor.expect == Done).
std::optional<urt::IoError> read_chunk(ChunkCursor &cursor, ReceiveBuffer &buffer, std::size_t maxBody);

// Decodes the whole body; on success the buffer holds exactly the body.
// Bytes after the final CR LF are dropped.
urt::Async<urt::Result<void>> read_chunked_body(Stream &stream, ReceiveBuffer &buffer, std::size_t maxBody);

} // namespace https_client
