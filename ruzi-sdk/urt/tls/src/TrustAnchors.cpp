/*
 * Parses the embedded PEM roots once and fills each new X509_STORE from the parsed list. The
 * certificates stay owned by the list while each store holds its own references, so a store can be
 * freed without affecting the others. Builds with URT_TLS_TEST_ROOTS add a second, mutable list
 * behind a mutex.
 */
#include "urt/tls/TrustAnchors.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <vector>

#ifdef URT_TLS_TEST_ROOTS
#include "urt/tls/TestRoots.h"
#endif

namespace urt::tls {

// Generated at build time from the public root set the build machine ships.
extern const char kBuiltInRootsPem[];
extern const std::size_t kBuiltInRootsPemSize;

namespace {

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Reading stops at the first block that yields no certificate, which is also how the end of the
// text shows.
std::vector<X509Ptr> parsePem(std::string_view pem)
{
    std::vector<X509Ptr> certs;
    BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio)
        return certs;
    while (X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs.emplace_back(x);
    BIO_free(bio);
    return certs;
}

// Parsed once per process; certificates are only read afterwards.
const std::vector<X509Ptr> &builtInRoots()
{
    // Initialization of a function-local static is thread-safe, so concurrent first callers parse
    // once.
    static const std::vector<X509Ptr> roots = parsePem(std::string_view(kBuiltInRootsPem, kBuiltInRootsPemSize));
    return roots;
}

#ifdef URT_TLS_TEST_ROOTS
std::mutex g_testRootsMutex;
std::vector<X509Ptr> g_testRoots; // guarded by g_testRootsMutex
#endif

void addAll(X509_STORE *store, const std::vector<X509Ptr> &certs)
{
    for (const X509Ptr &cert : certs)
        X509_STORE_add_cert(store, cert.get());
}

} // namespace

X509_STORE *TrustAnchors::newStore()
{
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    addAll(store, builtInRoots());
#ifdef URT_TLS_TEST_ROOTS
    // Held until return, so the list cannot change while it is copied.
    std::lock_guard lock(g_testRootsMutex);
    addAll(store, g_testRoots);
#endif
    return store;
}

std::size_t TrustAnchors::builtInCount()
{
    return builtInRoots().size();
}

#ifdef URT_TLS_TEST_ROOTS
namespace testonly {

bool addTrustedRootForTests(std::string_view pem)
{
    auto certs = parsePem(pem);
    if (certs.empty())
        return false;
    std::lock_guard lock(g_testRootsMutex);
    for (X509Ptr &cert : certs)
        g_testRoots.push_back(std::move(cert));
    return true;
}

// Stores built earlier keep their references; only later ones lack these roots.
void clearTrustedRootsForTests()
{
    std::lock_guard lock(g_testRootsMutex);
    g_testRoots.clear();
}

} // namespace testonly
#endif

} // namespace urt::tls
