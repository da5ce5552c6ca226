#include "https_client/Request.h"

#include "https_client/Client.h"
#include "https_client/Connect.h"
#include "https_client/RequestEncoder.h"

#include <algorithm>

namespace https_client {
namespace {

std::string lowerCase(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// The send works on its own copy of the request, so the caller may drop the
// request once the send has started.
urt::Async<urt::Result<Stream>> sendCopy(Request request, std::span<const std::uint8_t> body)
{
    urt::Result<std::vector<std::uint8_t>> encoded = encode_request(request, body);
    if (!encoded)
        co_return encoded.error();
    urt::Result<urt::tls::Connected> connected = co_await connect(request.client());
    if (!connected)
        co_return connected.error();
    urt::tls::TlsStream tls =
        urt::tls::TlsStream::create(std::move(connected->session), std::move(connected->stream));
    {
        urt::Result<void> written = co_await tls.writer.writeAll(*encoded);
        if (!written)
            co_return written.error();
    }
    // The request text and the writing side go now; the reading side keeps
    // the connection open for the response.
    std::vector<std::uint8_t>().swap(*encoded);
    { urt::tls::WriteHalf dropped = std::move(tls.writer); }
    co_return Stream(std::move(tls.reader));
}

} // namespace

Request::Request(const Client &client, Method method, std::string path)
    : m_client(&client), m_method(method), m_path(std::move(path))
{
}

Request &Request::header(std::string_view name, std::string value)
{
    std::string key = lowerCase(name);
    auto it = std::find_if(m_headers.begin(), m_headers.end(), [&](const HeaderEntry &e) { return e.name == key; });
    if (it == m_headers.end())
        m_headers.push_back(HeaderEntry{std::move(key), {std::move(value)}});
    else
        it->values.push_back(std::move(value));
    return *this;
}

urt::Async<urt::Result<Stream>> Request::send(std::span<const std::uint8_t> body) const
{
    return sendCopy(*this, body);
}

} // namespace https_client
