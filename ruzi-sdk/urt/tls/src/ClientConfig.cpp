/*
 * Turns the TLS policy (versions 1.2 and 1.3, fixed suites, mandatory peer verification) into an
 * OpenSSL context that sessions share read-only through a shared_ptr. build() returns either a
 * fully configured context or an error in OpenSSL's words, and the destructor frees the context
 * with the last holder.
 */
#include "urt/tls/ClientConfig.h"

#include "urt/tls/TrustAnchors.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace urt::tls {

const char *ClientConfig::tls13Suites()
{
    return "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256";
}

const char *ClientConfig::tls12Suites()
{
    return "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
           "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
           "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";
}

// Reports the oldest queued error and empties this thread's queue, so leftovers cannot distort a
// later SSL_get_error.
std::string takeOpenSslError(const char *fallback)
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

TlsOutcome<std::shared_ptr<const ClientConfig>> ClientConfig::build()
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return TlsError{takeOpenSslError("cannot create a TLS context")};
    // The config owns ctx from here, so the early return below frees it.
    std::shared_ptr<const ClientConfig> config(new ClientConfig(ctx));
    X509_STORE *store = TrustAnchors::newStore();
    bool ok = store && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1
        && SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) == 1
        && SSL_CTX_set_ciphersuites(ctx, tls13Suites()) == 1 && SSL_CTX_set_cipher_list(ctx, tls12Suites()) == 1;
    if (!ok) {
        // No context owns the store yet. X509_STORE_free accepts null, which covers a failed
        // newStore().
        X509_STORE_free(store);
        return TlsError{takeOpenSslError("cannot configure TLS")};
    }
    SSL_CTX_set_cert_store(ctx, store); // the context owns the store now
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_max_early_data(ctx, 0);
    return config;
}

ClientConfig::~ClientConfig()
{
    SSL_CTX_free(m_ctx);
}

} // namespace urt::tls
