/*
 * Sets up a verified TLS client session on an already connected non-blocking socket and then moves
 * bytes through it. startTls builds the context, adds trust, attaches a custom socket BIO, fixes
 * the name to check and runs the handshake until the deadline. It takes over the socket at once:
 * on success the transport owns it, on failure it is closed. Afterwards reads and writes go
 * through OpenSSL, and one shared method turns its outcomes into the Transport return values and
 * records which readiness to wait for.
 */
#include "NplTlsTransport.h"

#include "npl/NPL.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <sys/socket.h>

namespace npl {

namespace {

// OpenSSL's socket BIO writes with write(), which raises SIGPIPE once the
// hub has closed; this one sends with MSG_NOSIGNAL instead.
int bioWrite(BIO *bio, const char *data, int size)
{
    // A retry flag left from an earlier call would make a real error look like a full socket
    // buffer.
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(int(intptr_t(BIO_get_data(bio))), data, size_t(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        BIO_set_retry_write(bio);
    // A -1 with the retry flag set reaches the callers as SSL_ERROR_WANT_WRITE; without it, it
    // counts as a failure.
    return int(n);
}

int bioRead(BIO *bio, char *buffer, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(int(intptr_t(BIO_get_data(bio))), buffer, size_t(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(n);
}

long bioControl(BIO *, int command, long, void *)
{
    // OpenSSL flushes the BIO during the handshake and needs a success there. Nothing is buffered
    // here, so there is no work to do.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO *socketBio(int fd)
{
    // Built once, on the first call, and shared by all sessions; initialisation of a local static
    // is thread-safe.
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "npl socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        return m;
    }();
    BIO *bio = method ? BIO_new(method) : nullptr;
    if (bio) {
        // The descriptor itself is stored in the pointer, so nothing is allocated. The BIO has no
        // destroy callback and never closes the socket.
        BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(fd)));
        // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
        BIO_set_init(bio, 1);
    }
    return bio;
}

bool isAddress(const std::string &host)
{
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Adds every certificate of the PEM text to the context's trust store.
bool addTrust(SSL_CTX *context, const std::string &pem)
{
    // No extra trust is fine: the system's roots are then used alone. Text that yields no
    // certificate at all is a failure.
    if (pem.empty())
        return true;
    BIO *bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio)
        return false;
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    int added = 0;
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        added += X509_STORE_add_cert(store, certificate) == 1 ? 1 : 0;
        // The store keeps its own reference, so this one must be dropped.
        X509_free(certificate);
    }
    ERR_clear_error(); // the read that ends the loop leaves "no start line"
    BIO_free(bio);
    return added > 0;
}

bool handshake(int fd, SSL *ssl, Deadline deadline)
{
    for (;;) {
        const int ok = SSL_connect(ssl);
        if (ok == 1)
            return true;
        const int reason = SSL_get_error(ssl, ok);
        // Only these two reasons mean that the handshake can go on once the socket is ready; any
        // other, a rejected certificate included, ends it.
        short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (!events)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
    }
}

} // namespace

NplTlsTransport::~NplTlsTransport()
{
    // The session goes first and frees its BIO; the base destructor closes the socket after that.
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
}

// Must directly follow the SSL call it judges, because SSL_get_error looks at errno and the
// thread's error queue.
ssize_t NplTlsTransport::result(int ok, size_t moved)
{
    m_wantsWritable = false;
    if (ok == 1)
        return ssize_t(moved);
    switch (SSL_get_error(m_ssl, ok)) {
    case SSL_ERROR_WANT_READ:
        return WouldBlock;
    case SSL_ERROR_WANT_WRITE:
        // Tells the wait loops to poll for writing, even when the call was a read.
        m_wantsWritable = true;
        return WouldBlock;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        // A peer that closes without close_notify (stunnel does) ends the stream.
        ERR_clear_error();
        return errno == 0 ? 0 : Failed;
    default:
        // Entries left in the queue would distort the verdict on a later call in this thread.
        ERR_clear_error();
        return Failed;
    }
}

ssize_t NplTlsTransport::readSome(void *buffer, size_t size)
{
    size_t moved = 0;
    // Cleared so that a stale value cannot turn a plain close by the peer into Failed.
    errno = 0;
    const int ok = SSL_read_ex(m_ssl, buffer, size, &moved);
    return result(ok, moved); // moved is read only once the call is done
}

ssize_t NplTlsTransport::writeSome(const void *data, size_t size)
{
    size_t moved = 0;
    errno = 0;
    const int ok = SSL_write_ex(m_ssl, data, size, &moved);
    return result(ok, moved);
}

std::unique_ptr<Transport> startTls(int fd, const Endpoint &peer, const std::string &trustPem, Deadline deadline,
                                    int *error)
{
    *error = NPL_ERROR_TLS;
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    // Declared before the first goto, which may not jump over an initialisation.
    SSL *ssl = nullptr;
    BIO *bio = nullptr;
    if (!context || !SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) ||
        !SSL_CTX_set_default_verify_paths(context) || !addTrust(context, trustPem))
        goto failed;
    // Makes the handshake fail when the chain or the name check below fails.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Partial writes let a call report what it has sent so far, and a moving buffer lets the retry
    // pass the same bytes from another address.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    ssl = SSL_new(context);
    if (!ssl || !(bio = socketBio(fd)))
        goto failed;
    SSL_set_bio(ssl, bio, bio); // the session owns it now
    // An address is matched against the certificate's IP entries and sent without a server name,
    // which may only be a host name.
    if (isAddress(peer.host)) {
        if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peer.host.c_str()))
            goto failed;
    } else if (!SSL_set_tlsext_host_name(ssl, peer.host.c_str()) || !SSL_set1_host(ssl, peer.host.c_str())) {
        goto failed;
    }
    if (!handshake(fd, ssl, deadline))
        goto failed;
    return std::make_unique<NplTlsTransport>(fd, context, ssl);

failed:
    ERR_clear_error();
    // Both frees accept null, so each stage above can jump here. An attached BIO goes with the
    // session.
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    return nullptr;
}

} // namespace npl
