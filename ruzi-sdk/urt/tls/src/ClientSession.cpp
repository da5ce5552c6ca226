/*
 * Runs a TLS client entirely in memory, with no socket: ciphertext goes into one memory BIO
 * through readTls and comes out of another through writeTls. After each readTls the caller runs
 * processNewPackets, which advances the handshake and, once that is done, decrypts everything
 * available into a buffer that readPlaintext empties. The first fatal error is stored, and later
 * processing and writing return it again. There is no locking here, so callers that share a
 * session must serialize their calls.
 */
#include "urt/tls/ClientSession.h"

#include "urt/tls/DnsName.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

namespace urt::tls {

ClientSession::ClientSession(std::shared_ptr<const ClientConfig> config, SSL *ssl, BIO *in, BIO *out)
    : m_config(std::move(config)), m_ssl(ssl), m_in(in), m_out(out)
{
}

ClientSession::~ClientSession()
{
    // SSL_set_bio gave both BIOs to the SSL, so this frees them too.
    SSL_free(m_ssl);
}

TlsOutcome<std::unique_ptr<ClientSession>> ClientSession::create(std::shared_ptr<const ClientConfig> config,
                                                                 std::string_view host)
{
    if (auto error = checkDnsName(host))
        return *error;
    // OpenSSL needs a terminated string, which a string_view does not promise.
    std::string name(host);
    SSL *ssl = SSL_new(config->context());
    BIO *in = BIO_new(BIO_s_mem());
    BIO *out = BIO_new(BIO_s_mem());
    if (!ssl || !in || !out) {
        // The BIOs have no owner before SSL_set_bio, so each is freed here; the free functions
        // accept null.
        SSL_free(ssl);
        BIO_free(in);
        BIO_free(out);
        return TlsError{takeOpenSslError("cannot create a TLS session")};
    }
    // A memory BIO that runs dry reports "retry", not end of file.
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set_tlsext_host_name(ssl, name.c_str()) != 1 || SSL_set1_host(ssl, name.c_str()) != 1) {
        SSL_free(ssl);
        return TlsError{takeOpenSslError("cannot set the server name")};
    }
    std::unique_ptr<ClientSession> session(new ClientSession(std::move(config), ssl, in, out));
    // Writes the ClientHello, so that a new session wants to write at once.
    int r = SSL_do_handshake(ssl);
    int code = SSL_get_error(ssl, r);
    // WANT_READ is the normal result: the ClientHello is in the output BIO and the server's answer
    // has not come.
    if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE)
        return session->fail(r);
    return session;
}

bool ClientSession::isHandshaking() const
{
    return !SSL_is_init_finished(m_ssl);
}

bool ClientSession::wantsWrite() const
{
    return BIO_ctrl_pending(m_out) > 0;
}

// After the handshake, input is wanted only when the plaintext buffer is used up, so a slow reader
// holds back further receives.
bool ClientSession::wantsRead() const
{
    if (m_failure || m_peerClosed)
        return false;
    return isHandshaking() || m_plaintextStart == m_plaintext.size();
}

std::size_t ClientSession::writeTls(std::span<std::uint8_t> sink)
{
    if (sink.empty())
        return 0;
    int n = BIO_read(m_out, sink.data(), static_cast<int>(std::min<std::size_t>(sink.size(), 1 << 30)));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t ClientSession::readTls(std::span<const std::uint8_t> source)
{
    std::size_t n = std::min(source.size(), kMaxFeed);
    if (n == 0 || m_failure)
        return 0;
    int written = BIO_write(m_in, source.data(), static_cast<int>(n));
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

TlsError ClientSession::fail(int sslResult)
{
    int code = SSL_get_error(m_ssl, sslResult);
    std::string text;
    // The verify result is looked at first because it names the certificate problem, where the
    // queue holds a general handshake error.
    long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK) {
        text = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
        ERR_clear_error();
    } else if (code == SSL_ERROR_SSL) {
        text = takeOpenSslError("TLS protocol error");
    } else {
        text = "TLS error " + std::to_string(code);
        ERR_clear_error();
    }
    m_failure = TlsError{text};
    return *m_failure;
}

TlsOutcome<std::monostate> ClientSession::processNewPackets()
{
    if (m_failure)
        return *m_failure;
    if (isHandshaking()) {
        int r = SSL_do_handshake(m_ssl);
        if (r != 1) {
            int code = SSL_get_error(m_ssl, r);
            if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
                return std::monostate{};
            return fail(r);
        }
    }
    return drainPlaintext();
}

TlsOutcome<std::monostate> ClientSession::drainPlaintext()
{
    // Space is reclaimed only when every buffered byte was read; otherwise new plaintext is
    // appended behind the unread part.
    if (m_plaintextStart == m_plaintext.size()) {
        m_plaintext.clear();
        m_plaintextStart = 0;
    }
    std::uint8_t buf[16 * 1024];
    // One feed can hold several records, so reading goes on until OpenSSL wants more input.
    for (;;) {
        std::size_t n = 0;
        int r = SSL_read_ex(m_ssl, buf, sizeof buf, &n);
        if (r == 1) {
            m_plaintext.insert(m_plaintext.end(), buf, buf + n);
            continue;
        }
        int code = SSL_get_error(m_ssl, r);
        if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
            return std::monostate{};
        if (code == SSL_ERROR_ZERO_RETURN) {
            m_peerClosed = true;
            return std::monostate{};
        }
        return fail(r);
    }
}

// Call this after the handshake: any result but success, a retry included, fails the session for
// good. At most kMaxPlaintextIn bytes are taken, so the caller must check the count.
TlsOutcome<std::size_t> ClientSession::writePlaintext(std::span<const std::uint8_t> bytes)
{
    if (m_failure)
        return *m_failure;
    std::size_t n = std::min(bytes.size(), kMaxPlaintextIn);
    if (n == 0)
        return std::size_t{0};
    std::size_t written = 0;
    int r = SSL_write_ex(m_ssl, bytes.data(), n, &written);
    if (r != 1)
        return fail(r);
    return written;
}

std::size_t ClientSession::readPlaintext(std::span<std::uint8_t> destination)
{
    // With 10 bytes buffered and m_plaintextStart at 4, a destination of 8 gets min(8, 6) = 6
    // bytes.
    std::size_t n = std::min(destination.size(), m_plaintext.size() - m_plaintextStart);
    if (n > 0) {
        std::memcpy(destination.data(), m_plaintext.data() + m_plaintextStart, n);
        m_plaintextStart += n;
    }
    return n;
}

std::string ClientSession::protocolVersion() const
{
    return SSL_get_version(m_ssl);
}

std::string ClientSession::cipherSuite() const
{
    const SSL_CIPHER *c = SSL_get_current_cipher(m_ssl);
    return c ? SSL_CIPHER_get_name(c) : "";
}

} // namespace urt::tls
