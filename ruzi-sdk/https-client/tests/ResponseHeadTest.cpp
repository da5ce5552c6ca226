// The head parser and the chunk decoder on buffered bytes, without sockets.
#include "ChunkedBody.h"
#include "https_client/ResponseHead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace https_client;
using State = ResponseHead::State;

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

struct HeadCase {
    const char *name;
    std::string text;
    State state;
    std::uint16_t status;
    const char *error;
};

class HeadParse : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadParse, GivesStateStatusAndReason)
{
    const HeadCase &c = GetParam();
    ResponseHead head = ResponseHead::parse(bytesOf(c.text));
    EXPECT_EQ(head.state, c.state) << head.error;
    if (c.state == State::Complete) {
        EXPECT_EQ(head.status, c.status);
    }
    if (c.state == State::Malformed) {
        EXPECT_EQ(head.error, c.error);
    }
}

std::string manyFields(int n)
{
    std::string s = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < n; ++i)
        s += "x" + std::to_string(i) + ": v\r\n";
    return s + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Response, HeadParse,
    testing::Values(HeadCase{"Ok", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n", State::Complete, 200, ""},
                    HeadCase{"NoReason", "HTTP/1.0 204\r\n\r\n", State::Complete, 204, ""},
                    HeadCase{"Status999", "HTTP/1.1 999 X\r\n\r\n", State::Complete, 999, ""},
                    HeadCase{"PartialStatusLine", "HTTP/1.1 20", State::Incomplete, 0, ""},
                    HeadCase{"NoEmptyLine", "HTTP/1.1 200 OK\r\nA: b\r\n", State::Incomplete, 0, ""},
                    HeadCase{"PrefixOnly", "HTT", State::Incomplete, 0, ""},
                    HeadCase{"WrongStartReportedEarly", "GET /", State::Malformed, 0, "invalid HTTP version"},
                    HeadCase{"Http2", "HTTP/2 200\r\n\r\n", State::Malformed, 0, "invalid HTTP version"},
                    HeadCase{"StatusBelow100", "HTTP/1.1 099 X\r\n\r\n", State::Malformed, 0, "status code below 100"},
                    HeadCase{"TwoDigitStatus", "HTTP/1.1 20 X\r\n\r\n", State::Malformed, 0, "invalid status line"},
                    HeadCase{"FoldedLine", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", State::Malformed, 0,
                             "folded header line"},
                    HeadCase{"SpaceBeforeColon", "HTTP/1.1 200 OK\r\nA : b\r\n\r\n", State::Malformed, 0,
                             "invalid header name"},
                    HeadCase{"BareLineFeed", "HTTP/1.1 200 OK\r\nA: b\nC: d\r\n\r\n", State::Malformed, 0,
                             "bare line break in head"},
                    HeadCase{"NulInValue", std::string("HTTP/1.1 200 OK\r\nA: \0\r\n\r\n", 25), State::Malformed, 0,
                             "invalid header value"},
                    HeadCase{"SixtyFourFields", manyFields(64), State::Complete, 200, ""},
                    HeadCase{"SixtyFiveFields", manyFields(65), State::Malformed, 0, "too many header fields"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Response, FieldsKeepOrderCaseAndTrimmedValues)
{
    std::string text = "HTTP/1.1 200 OK\r\nContent-Length:  5 \r\nX-A: 1\r\nx-a: 2\r\n\r\nhello";
    ResponseHead head = ResponseHead::parse(bytesOf(text));
    ASSERT_EQ(head.state, State::Complete);
    EXPECT_EQ(head.length, text.size() - 5);
    ASSERT_EQ(head.fields.size(), 3u);
    EXPECT_EQ(head.fields[0], (std::pair<std::string, std::string>{"Content-Length", "5"}));
    EXPECT_EQ(head.fields[2], (std::pair<std::string, std::string>{"x-a", "2"}));
}

// Chunk decoding over a buffer that receives the coded bytes in pieces of
// `step` bytes, as reads would deliver them.
struct ChunkCase {
    const char *name;
    std::string coded;
    std::string body;  // expected when error is empty
    const char *error; // expected error text, "" for success
    std::size_t maxBody = 1 << 20;
};

std::string decode(const ChunkCase &c, std::size_t step, std::string &error)
{
    ReceiveBuffer buffer(c.coded.size() + 16);
    ChunkCursor cursor;
    std::size_t fed = 0;
    for (;;) {
        if (std::optional<urt::IoError> e = read_chunk(cursor, buffer, c.maxBody)) {
            error = e->message();
            return {};
        }
        if (cursor.expect == ChunkCursor::Expect::Done)
            return std::string(reinterpret_cast<const char *>(buffer.data()), cursor.decoded);
        if (fed == c.coded.size()) {
            error = "needs more";
            return {};
        }
        buffer.moveDown(cursor.parsed, cursor.decoded);
        cursor.parsed = cursor.decoded;
        std::size_t n = std::min(step, c.coded.size() - fed);
        std::memcpy(buffer.freeSpace().data(), c.coded.data() + fed, n);
        buffer.commit(n);
        fed += n;
    }
}

class Chunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, DecodeAlikeWholeAndByteByByte)
{
    const ChunkCase &c = GetParam();
    for (std::size_t step : {c.coded.size(), std::size_t{1}, std::size_t{3}}) {
        std::string error;
        std::string body = decode(c, step, error);
        EXPECT_EQ(error, c.error) << "step " << step;
        if (!*c.error) {
            EXPECT_EQ(body, c.body) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Response, Chunks,
    testing::Values(
        ChunkCase{"OneChunk", "3\r\nabc\r\n0\r\n\r\n", "abc", ""},
        ChunkCase{"SeveralWithHexAndZeros", "A\r\n0123456789\r\n001\r\nx\r\n0\r\n\r\n", "0123456789x", ""},
        ChunkCase{"EmptyBody", "0\r\n\r\n", "", ""},
        ChunkCase{"Extension", "3;x=y\r\nabc\r\n0\r\n\r\n", "", "invalid chunk size line"},
        ChunkCase{"SpaceInSize", "3 \r\nabc\r\n0\r\n\r\n", "", "invalid chunk size line"},
        ChunkCase{"EmptySize", "\r\nabc\r\n", "", "invalid chunk size line"},
        ChunkCase{"DataWithoutCrLf", "3\r\nabcX\r\n0\r\n\r\n", "", "chunk data not followed by CR LF"},
        ChunkCase{"Trailer", "3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "", "trailer fields are not supported"},
        ChunkCase{"SizeOverflowsSizeT", "1" + std::string(16, '0') + "\r\nabc", "", "invalid chunk size line"},
        ChunkCase{"SizeNearMax", std::string(16, 'f') + "\r\nabc", "", "response body too large"},
        ChunkCase{"SumPastLimit", "8\r\n12345678\r\n9\r\n", "", "response body too large", 16},
        ChunkCase{"Truncated", "5\r\nab", "", "needs more"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Response, OverlongSizeLineIsRefused)
{
    ChunkCase c{"Long", std::string(kMaxChunkSizeLine + 1, '0'), "", "chunk size line too long"};
    std::string error;
    decode(c, c.coded.size(), error);
    EXPECT_EQ(error, "chunk size line too long");
}

} // namespace
