#pragma once

// An OpenSSL server over memory BIOs: the peer of the client session in
// tests that need no sockets. Its limits (versions, suites, record size)
// are set per test.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class MemoryTlsServer {
public:
    MemoryTlsServer(const std::string &cert, const std::string &key, int maxVersion = TLS1_3_VERSION,
                    const char *tls12Ciphers = nullptr, int minVersion = TLS1_VERSION)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_security_level(m_ctx, 0); // lets tests offer what the client must refuse
        SSL_CTX_set_min_proto_version(m_ctx, minVersion);
        SSL_CTX_set_max_proto_version(m_ctx, maxVersion);
        if (tls12Ciphers)
            SSL_CTX_set_cipher_list(m_ctx, tls12Ciphers);
        if (SSL_CTX_use_certificate_chain_file(m_ctx, cert.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("server certificate");
        m_ssl = SSL_new(m_ctx);
        m_in = BIO_new(BIO_s_mem());
        m_out = BIO_new(BIO_s_mem());
        BIO_set_mem_eof_return(m_in, -1);
        SSL_set_bio(m_ssl, m_in, m_out);
        SSL_set_accept_state(m_ssl);
    }
    ~MemoryTlsServer()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_ctx);
    }

    void feed(const std::vector<std::uint8_t> &bytes) { BIO_write(m_in, bytes.data(), static_cast<int>(bytes.size())); }
    std::vector<std::uint8_t> take()
    {
        std::vector<std::uint8_t> out(BIO_ctrl_pending(m_out));
        if (!out.empty())
            BIO_read(m_out, out.data(), static_cast<int>(out.size()));
        return out;
    }
    // Advances the handshake; false once it failed.
    bool step()
    {
        if (SSL_is_init_finished(m_ssl))
            return true;
        int r = SSL_do_handshake(m_ssl);
        int e = SSL_get_error(m_ssl, r);
        ERR_clear_error();
        return r == 1 || e == SSL_ERROR_WANT_READ;
    }
    bool done() const { return SSL_is_init_finished(m_ssl); }
    std::string readAll()
    {
        std::string s;
        char buf[4096];
        std::size_t n;
        while (SSL_read_ex(m_ssl, buf, sizeof buf, &n) == 1)
            s.append(buf, n);
        ERR_clear_error();
        return s;
    }
    // One SSL_write per `recordSize` bytes: one record each.
    void write(const std::string &text, std::size_t recordSize = 16384)
    {
        for (std::size_t i = 0; i < text.size(); i += recordSize) {
            std::size_t n = std::min(recordSize, text.size() - i), w = 0;
            SSL_write_ex(m_ssl, text.data() + i, n, &w);
        }
    }
    void closeNotify() { SSL_shutdown(m_ssl); }

private:
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;
    BIO *m_out = nullptr;
};

} // namespace testsupport
