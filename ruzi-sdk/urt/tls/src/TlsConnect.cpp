/*
 * Opens a TCP connection and drives a TLS handshake over it, returning the stream and session
 * together. The configuration, name and session are prepared before the socket opens, so a bad
 * host name costs no network traffic. The loop then alternates: collect drains the session's
 * ciphertext for sendAll, and feed passes received bytes back for processing. Plaintext that
 * arrives along with the last handshake bytes stays buffered in the session and reaches the caller
 * with it.
 */
#include "urt/tls/TlsConnect.h"

#include "urt/tls/DnsName.h"
#include "urt/tls/TlsStream.h"

#include <vector>

namespace urt::tls {
namespace {

constexpr std::size_t kHandshakeHalf = 32768;

IoError tlsFailure(IoError::Kind kind, const TlsError &error)
{
    return IoError::withMessage(kind, error.message);
}

// Takes out what the session wants to send into `out`; returns the count.
std::size_t collect(ClientSession &session, std::span<std::uint8_t> out)
{
    std::size_t fill = 0;
    // Output beyond the buffer stays in the session; callers loop on wantsWrite() for the rest.
    while (session.wantsWrite() && fill < out.size()) {
        std::size_t n = session.writeTls(out.subspan(fill));
        if (n == 0)
            break;
        fill += n;
    }
    return fill;
}

// Feeds received ciphertext in steps, processing the records after each.
Result<void> feed(ClientSession &session, std::span<const std::uint8_t> in)
{
    while (!in.empty()) {
        std::size_t took = session.readTls(in);
        // Processing runs even when readTls took nothing, so a stored TLS error is reported in
        // preference to the generic message below.
        auto processed = session.processNewPackets();
        if (auto *e = std::get_if<TlsError>(&processed))
            return tlsFailure(IoError::Kind::Other, *e);
        if (took == 0)
            return IoError::withMessage(IoError::Kind::Other, "TLS session took no data");
        in = in.subspan(took);
    }
    return Result<void>();
}

} // namespace

Async<Result<Connected>> connect(std::string host, net::SocketAddress address)
{
    auto config = ClientConfig::build();
    if (auto *e = std::get_if<TlsError>(&config))
        co_return tlsFailure(IoError::Kind::Other, *e);
    // ClientSession::create makes the same check, but its failure would be reported as Other
    // instead of InvalidData.
    if (auto e = checkDnsName(host))
        co_return tlsFailure(IoError::Kind::InvalidData, *e);
    auto created = ClientSession::create(std::get<0>(std::move(config)), host);
    if (auto *e = std::get_if<TlsError>(&created))
        co_return tlsFailure(IoError::Kind::Other, *e);
    std::unique_ptr<ClientSession> session = std::get<0>(std::move(created));

    Result<net::tcp::TcpStream> tcp = co_await net::tcp::TcpStream::connect(address);
    if (!tcp)
        co_return tcp.error();
    net::tcp::TcpStream stream = std::move(tcp.value());
    std::vector<std::uint8_t> buffer(2 * kHandshakeHalf, 0);
    std::span<std::uint8_t> incoming = std::span(buffer).first(kHandshakeHalf);
    std::span<std::uint8_t> outgoing = std::span(buffer).subspan(kHandshakeHalf);

    while (session->isHandshaking()) {
        // Sending comes before receiving: the server cannot answer a ClientHello still held here.
        if (session->wantsWrite()) {
            std::size_t fill = collect(*session, outgoing);
            Result<void> sent = co_await sendAll(stream, outgoing.first(fill));
            if (!sent)
                co_return sent.error();
        } else if (session->wantsRead()) {
            Result<std::size_t> n = co_await stream.read(incoming);
            if (!n)
                co_return n.error();
            // A zero read means the peer closed in mid-handshake.
            if (n.value() == 0)
                co_return IoError::withMessage(IoError::Kind::UnexpectedEof, "EOF reached when reading TLS data");
            Result<void> fed = feed(*session, incoming.first(n.value()));
            if (!fed)
                co_return fed.error();
        } else {
            // Reached when the session wants neither direction; without this exit the loop would
            // spin.
            co_return IoError::withMessage(IoError::Kind::Other, "TLS handshake stalled");
        }
    }
    // The last handshake message (the client's Finished in TLS 1.3) goes out
    // now, so that a caller who reads first is not left waiting on a peer
    // that waits for it.
    while (session->wantsWrite()) {
        std::size_t fill = collect(*session, outgoing);
        Result<void> sent = co_await sendAll(stream, outgoing.first(fill));
        if (!sent)
            co_return sent.error();
    }
    co_return Connected{std::move(stream), std::move(session)};
}

} // namespace urt::tls
