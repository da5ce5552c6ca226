#pragma once

#include "net/tcp/TcpStream.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "urt/tls/ClientSession.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace urt::tls {

// A session shared by the two halves of one stream. The lock is taken for
// one encrypt or decrypt step and never held while a socket call is awaited,
// so a pending read never blocks a write.
struct SharedSession {
    std::mutex lock;
    std::unique_ptr<ClientSession> session; // guarded by lock
};

// Each half's ciphertext buffer, allocated once.
inline constexpr std::size_t kHalfBufferSize = 10240;

// The reading side. read() must be awaited by one task at a time, and the
// half must outlive the operation it returned.
class ReadHalf {
public:
    ReadHalf(net::tcp::TcpStream stream, std::shared_ptr<SharedSession> session);

    // Plaintext bytes placed in `destination`: at least 1 (0 only for an
    // empty destination). Plaintext that does not fit stays for the next
    // read, which then needs no socket receive. The end of the stream is
    // the error "EOF reached when reading TLS data", never a zero count; a
    // bad record is invalid data.
    Async<Result<std::size_t>> read(std::span<std::uint8_t> destination);
    // The peer ended the stream with close_notify, so the end is not a
    // truncation. Reads after it fail with the end-of-stream error at once.
    bool peerClosed() const;

private:
    Result<std::size_t> feedLocked(std::size_t received, std::span<std::uint8_t> destination);

    net::tcp::TcpStream m_stream;
    std::shared_ptr<SharedSession> m_shared;
    std::unique_ptr<std::array<std::uint8_t, kHalfBufferSize>> m_buffer;
};

// The writing side, under the same rules as the reading side.
class WriteHalf {
public:
    WriteHalf(net::tcp::TcpStream stream, std::shared_ptr<SharedSession> session);

    // Encrypts a prefix of `bytes` and sends all of its ciphertext (and any
    // the session still held) before it returns how many bytes it took.
    Async<Result<std::size_t>> write(std::span<const std::uint8_t> bytes);
    // Writes until every byte is taken; the first error ends it.
    Async<Result<void>> writeAll(std::span<const std::uint8_t> bytes);

private:
    std::size_t collectLocked();

    net::tcp::TcpStream m_stream;
    std::shared_ptr<SharedSession> m_shared;
    std::unique_ptr<std::array<std::uint8_t, kHalfBufferSize>> m_buffer;
};

// A TLS connection as two halves sharing the TCP stream and the session.
// The socket closes when the last half goes.
struct TlsStream {
    ReadHalf reader;
    WriteHalf writer;

    static TlsStream create(std::unique_ptr<ClientSession> session, net::tcp::TcpStream stream);
};

// Sends every byte, issuing further socket writes as needed.
Async<Result<void>> sendAll(net::tcp::TcpStream &stream, std::span<const std::uint8_t> bytes);

} // namespace urt::tls
