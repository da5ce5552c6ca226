/*
 * Moves application data between a TCP stream and a session shared by a reader and a writer. A
 * read serves buffered plaintext first, then receives ciphertext and feeds it until some plaintext
 * appears or the stream ends. A write encrypts under the lock, then alternates between collecting
 * ciphertext under the lock and sending it without. Each half has its own stream handle and
 * ciphertext buffer, so the mutex guards the session alone.
 */
#include "urt/tls/TlsStream.h"

namespace urt::tls {
namespace {

IoError endOfStream()
{
    return IoError::withMessage(IoError::Kind::UnexpectedEof, "EOF reached when reading TLS data");
}

} // namespace

Async<Result<void>> sendAll(net::tcp::TcpStream &stream, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        Result<std::size_t> n = co_await stream.write(bytes);
        if (!n)
            co_return n.error();
        // A zero count would make no progress and loop for ever.
        if (n.value() == 0)
            co_return IoError::withMessage(IoError::Kind::Other, "failed to write whole buffer");
        bytes = bytes.subspan(n.value());
    }
    co_return Result<void>();
}

TlsStream TlsStream::create(std::unique_ptr<ClientSession> session, net::tcp::TcpStream stream)
{
    auto shared = std::make_shared<SharedSession>();
    shared->session = std::move(session);
    // Braced initializers run left to right, so share() happens before the stream is moved away.
    return TlsStream{ReadHalf(stream.share(), shared), WriteHalf(std::move(stream), shared)};
}

ReadHalf::ReadHalf(net::tcp::TcpStream stream, std::shared_ptr<SharedSession> session)
    : m_stream(std::move(stream)), m_shared(std::move(session)),
      m_buffer(std::make_unique<std::array<std::uint8_t, kHalfBufferSize>>())
{
}

// Takes the lock itself, so the caller must not hold it: std::mutex is not recursive. All received
// bytes are processed before plaintext is copied out, so a bad record reports an error even if
// earlier records in the same batch decrypted.
Result<std::size_t> ReadHalf::feedLocked(std::size_t received, std::span<std::uint8_t> destination)
{
    std::lock_guard lock(m_shared->lock);
    ClientSession &session = *m_shared->session;
    std::span<const std::uint8_t> in(m_buffer->data(), received);
    while (!in.empty()) {
        std::size_t took = session.readTls(in);
        auto processed = session.processNewPackets();
        if (auto *e = std::get_if<TlsError>(&processed))
            return IoError::withMessage(IoError::Kind::InvalidData, e->message);
        if (took == 0)
            return IoError::withMessage(IoError::Kind::InvalidData, "TLS session took no data");
        in = in.subspan(took);
    }
    return session.readPlaintext(destination);
}

Async<Result<std::size_t>> ReadHalf::read(std::span<std::uint8_t> destination)
{
    if (destination.empty())
        co_return std::size_t{0};
    {
        std::lock_guard lock(m_shared->lock);
        // Buffered plaintext goes before the close check, so data sent ahead of close_notify is
        // still delivered.
        if (std::size_t n = m_shared->session->readPlaintext(destination))
            co_return n;
        if (m_shared->session->peerClosed())
            co_return endOfStream();
    }
    for (;;) {
        Result<std::size_t> received = co_await m_stream.read(std::span(*m_buffer));
        if (!received)
            co_return received.error();
        // The socket ended without close_notify; the error is the same, but peerClosed() stays
        // false.
        if (received.value() == 0)
            co_return endOfStream();
        Result<std::size_t> n = feedLocked(received.value(), destination);
        // Zero means the bytes held only part of a record or no application data, so another
        // receive is needed.
        if (!n || n.value() > 0)
            co_return n;
        // After close_notify nothing more can come, whether or not the peer
        // closes its socket.
        if (peerClosed())
            co_return endOfStream();
    }
}

bool ReadHalf::peerClosed() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->session->peerClosed();
}

WriteHalf::WriteHalf(net::tcp::TcpStream stream, std::shared_ptr<SharedSession> session)
    : m_stream(std::move(stream)), m_shared(std::move(session)),
      m_buffer(std::make_unique<std::array<std::uint8_t, kHalfBufferSize>>())
{
}

std::size_t WriteHalf::collectLocked()
{
    std::lock_guard lock(m_shared->lock);
    ClientSession &session = *m_shared->session;
    std::size_t fill = 0;
    while (session.wantsWrite() && fill < m_buffer->size()) {
        std::size_t n = session.writeTls(std::span(*m_buffer).subspan(fill));
        if (n == 0)
            break;
        fill += n;
    }
    return fill;
}

Async<Result<std::size_t>> WriteHalf::write(std::span<const std::uint8_t> bytes)
{
    std::size_t taken = 0;
    {
        std::lock_guard lock(m_shared->lock);
        auto accepted = m_shared->session->writePlaintext(bytes);
        if (auto *e = std::get_if<TlsError>(&accepted))
            co_return IoError::withMessage(IoError::Kind::Other, e->message);
        taken = std::get<std::size_t>(accepted);
    }
    // All of the ciphertext goes out before returning, however many rounds
    // of the buffer it takes.
    while (std::size_t fill = collectLocked()) {
        // The lock is free during the send, and the buffer is refilled only after it: 25000 bytes
        // of ciphertext go out as 10240, 10240 and 4520.
        Result<void> sent = co_await sendAll(m_stream, std::span(*m_buffer).first(fill));
        if (!sent)
            co_return sent.error();
    }
    co_return taken;
}

Async<Result<void>> WriteHalf::writeAll(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // write() may take only a prefix, so the rest is offered again on the next round.
        Result<std::size_t> n = co_await write(bytes);
        if (!n)
            co_return n.error();
        if (n.value() == 0)
            co_return IoError::withMessage(IoError::Kind::Other, "failed to write whole buffer");
        bytes = bytes.subspan(n.value());
    }
    co_return Result<void>();
}

} // namespace urt::tls
