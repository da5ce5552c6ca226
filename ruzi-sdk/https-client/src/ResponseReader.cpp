#include "ChunkedBody.h"
#include "HttpSyntax.h"
#include "https_client/Response.h"
#include "https_client/ResponseHead.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <variant>

namespace https_client {
namespace {

using urt::IoError;

IoError invalid(std::string why)
{
    return IoError::withMessage(IoError::Kind::InvalidData, std::move(why));
}

// How the body is delimited.
struct NoBody {};
struct LengthBody {
    std::size_t length;
};
struct ChunkedBody {};
struct UntilClose {};
using Framing = std::variant<NoBody, LengthBody, ChunkedBody, UntilClose>;

std::optional<std::size_t> decimalValue(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::size_t>(c - '0');
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

urt::Result<Framing> framingOf(const ResponseHead &head, std::size_t maxBody)
{
    std::optional<std::size_t> length;
    bool chunked = false;
    for (const auto &[name, value] : head.fields) {
        if (syntax::equalsIgnoringCase(name, "content-length")) {
            std::optional<std::size_t> n = syntax::isUtf8(value) ? decimalValue(value) : std::nullopt;
            if (!n)
                return invalid("invalid Content-Length");
            length = n;
        } else if (syntax::equalsIgnoringCase(name, "transfer-encoding")) {
            if (!syntax::isUtf8(value))
                return invalid("invalid Transfer-Encoding");
            chunked = value.find("chunked") != std::string::npos;
        }
    }
    // These statuses never carry a body, whatever the fields say.
    if (head.status < 200 || head.status == 204 || head.status == 304)
        return Framing(NoBody{});
    if (chunked)
        return Framing(ChunkedBody{});
    if (length) {
        if (*length > maxBody)
            return invalid("response body too large");
        return *length == 0 ? Framing(NoBody{}) : Framing(LengthBody{*length});
    }
    return Framing(UntilClose{});
}

urt::Async<urt::Result<ResponseHead>> readHead(Stream &stream, ReceiveBuffer &buffer, std::size_t maxHead)
{
    for (;;) {
        urt::Result<void> more = co_await stream.readMore(buffer, maxHead, "response head too large");
        if (!more)
            co_return more.error();
        ResponseHead head = ResponseHead::parse(buffer.bytes());
        if (head.state == ResponseHead::State::Complete)
            co_return head;
        if (head.state == ResponseHead::State::Malformed)
            co_return invalid("malformed response head: " + head.error);
    }
}

urt::Async<urt::Result<void>> readToLength(Stream &stream, ReceiveBuffer &body, std::size_t length)
{
    while (body.length() < length) {
        urt::Result<void> more = co_await stream.readMore(body, length, "response body too large");
        if (!more)
            co_return more.error();
    }
    body.truncate(length); // bytes past the length are not part of this response
    co_return urt::Result<void>();
}

// The body ends where the server closes; only a close_notify proves that
// nothing was cut off.
urt::Async<urt::Result<void>> readToClose(Stream &stream, ReceiveBuffer &body, std::size_t maxBody)
{
    for (;;) {
        if (body.length() > maxBody)
            co_return invalid("response body too large");
        urt::Result<void> more = co_await stream.readMore(body, maxBody + 1, "response body too large");
        if (more)
            continue;
        if (more.error().kind() == IoError::Kind::UnexpectedEof && stream.closedCleanly())
            co_return urt::Result<void>();
        co_return more.error();
    }
}

} // namespace

std::optional<std::string_view> Response::header(std::string_view name) const
{
    for (const auto &[key, value] : headers)
        if (syntax::equalsIgnoringCase(key, name))
            return std::string_view(value);
    return std::nullopt;
}

urt::Async<urt::Result<Response>> https_read_response(Stream &stream, ReadLimits limits)
{
    ReceiveBuffer buffer;
    urt::Result<ResponseHead> head = co_await readHead(stream, buffer, limits.maxHead);
    if (!head)
        co_return head.error();
    urt::Result<Framing> framing = framingOf(*head, limits.maxBody);
    if (!framing)
        co_return framing.error();

    std::size_t after = buffer.length() - head->length;
    ReceiveBuffer body(std::max(after, ReceiveBuffer::kInitialCapacity));
    std::memcpy(body.data(), buffer.data() + head->length, after);
    body.commit(after);
    { ReceiveBuffer released = std::move(buffer); }

    urt::Result<void> read;
    if (std::holds_alternative<NoBody>(*framing))
        body.truncate(0);
    else if (auto *l = std::get_if<LengthBody>(&*framing))
        read = co_await readToLength(stream, body, l->length);
    else if (std::holds_alternative<ChunkedBody>(*framing))
        read = co_await read_chunked_body(stream, body, limits.maxBody);
    else
        read = co_await readToClose(stream, body, limits.maxBody);
    if (!read)
        co_return read.error();

    Response response;
    response.status = head->status;
    response.headers = std::move(head->fields);
    response.body.assign(body.bytes().begin(), body.bytes().end());
    co_return response;
}

} // namespace https_client
