#pragma once

#include "urt/tls/TlsError.h"

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

namespace urt::tls {

// The TLS client configuration of one connect: TLS 1.3 and 1.2 only, the
// nine AEAD suites with ECDHE, server name indication, no ALPN, no client
// certificate, no early data, no session cache (a fresh configuration never
// resumes an earlier session), peer verification against the built-in roots
// only. Shared by the connect and the session it creates.
class ClientConfig {
public:
    static TlsOutcome<std::shared_ptr<const ClientConfig>> build();

    ClientConfig(const ClientConfig &) = delete;
    ClientConfig &operator=(const ClientConfig &) = delete;
    ~ClientConfig();

    SSL_CTX *context() const { return m_ctx; }

    // The suites offered, in OpenSSL's names: TLS 1.3 first, then TLS 1.2.
    static const char *tls13Suites();
    static const char *tls12Suites();

private:
    explicit ClientConfig(SSL_CTX *ctx) : m_ctx(ctx) {}
    SSL_CTX *m_ctx;
};

// The text of the oldest error on OpenSSL's queue for this thread (the queue
// is cleared), or `fallback` when it is empty.
std::string takeOpenSslError(const char *fallback);

} // namespace urt::tls
