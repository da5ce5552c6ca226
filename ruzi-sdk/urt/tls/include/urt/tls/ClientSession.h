#pragma once

#include "urt/tls/ClientConfig.h"
#include "urt/tls/TlsError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace urt::tls {

// One TLS client connection without any I/O: ciphertext goes in through
// readTls() and comes out through writeTls(), plaintext goes in through
// writePlaintext() and comes out through readPlaintext(). The caller moves
// the bytes between the session and a socket. Not thread-safe: one holder
// at a time (the stream guards it with a lock).
class ClientSession {
public:
    // Largest ciphertext taken per readTls() step and plaintext per
    // writePlaintext() call; bounds what the session buffers.
    static constexpr std::size_t kMaxFeed = 16 * 1024;
    static constexpr std::size_t kMaxPlaintextIn = 64 * 1024;

    // The session for `host`: the name sent for server name indication and
    // the name the certificate must match. The host must pass checkDnsName.
    static TlsOutcome<std::unique_ptr<ClientSession>> create(std::shared_ptr<const ClientConfig> config,
                                                             std::string_view host);
    ~ClientSession();
    ClientSession(const ClientSession &) = delete;
    ClientSession &operator=(const ClientSession &) = delete;

    bool isHandshaking() const;
    // Ciphertext is waiting to be taken out.
    bool wantsWrite() const;
    // More ciphertext is needed: the handshake waits for the peer, or no
    // plaintext is buffered and the peer has not closed.
    bool wantsRead() const;

    // Takes out up to sink.size() bytes of ciphertext; 0 when none waits.
    std::size_t writeTls(std::span<std::uint8_t> sink);
    // Feeds received ciphertext; returns how much was taken (at most kMaxFeed).
    std::size_t readTls(std::span<const std::uint8_t> source);
    // Runs the handshake and decrypts the records fed so far. A protocol,
    // certificate or name failure is returned and sticks.
    TlsOutcome<std::monostate> processNewPackets();

    // Encrypts a prefix of the bytes (at most kMaxPlaintextIn) into
    // ciphertext waiting for writeTls(); returns how many were taken.
    TlsOutcome<std::size_t> writePlaintext(std::span<const std::uint8_t> bytes);
    // Takes out decrypted bytes; 0 when none is buffered.
    std::size_t readPlaintext(std::span<std::uint8_t> destination);

    // The peer sent close_notify.
    bool peerClosed() const { return m_peerClosed; }
    // "TLSv1.3", "TLSv1.2"; and the suite's OpenSSL name, once negotiated.
    std::string protocolVersion() const;
    std::string cipherSuite() const;

private:
    ClientSession(std::shared_ptr<const ClientConfig> config, SSL *ssl, BIO *in, BIO *out);
    TlsError fail(int sslResult);
    TlsOutcome<std::monostate> drainPlaintext();

    std::shared_ptr<const ClientConfig> m_config;
    SSL *m_ssl;
    BIO *m_in;  // ciphertext from the peer, owned by m_ssl
    BIO *m_out; // ciphertext for the peer, owned by m_ssl
    std::vector<std::uint8_t> m_plaintext;
    std::size_t m_plaintextStart = 0;
    bool m_peerClosed = false;
    std::optional<TlsError> m_failure;
};

} // namespace urt::tls
