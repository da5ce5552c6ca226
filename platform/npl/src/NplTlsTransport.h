#pragma once

#include "NplTransport.h"

#include <openssl/ssl.h>

namespace npl {

// TLS over a connected socket; owns the socket and the session.
class NplTlsTransport : public Transport
{
public:
    NplTlsTransport(int fd, SSL_CTX *context, SSL *ssl) : Transport(fd), m_context(context), m_ssl(ssl) {}
    ~NplTlsTransport() override;

    ssize_t readSome(void *buffer, size_t size) override;
    ssize_t writeSome(const void *data, size_t size) override;
    bool wantsWritable() const override { return m_wantsWritable; }

private:
    ssize_t result(int ok, size_t moved);

    SSL_CTX *m_context;
    SSL *m_ssl;
    bool m_wantsWritable = false;
};

} // namespace npl
