#pragma once

#include <cstddef>
#include <string_view>

typedef struct x509_store_st X509_STORE;

namespace urt::tls {

// The roots a server certificate must chain to: the public root
// authorities built into the program (embedded when it was built); the
// machine's own trust store is never consulted.
class TrustAnchors {
public:
    // A new store holding every built-in root (and, in test builds only, the
    // roots tests added). The caller owns the store.
    static X509_STORE *newStore();
    static std::size_t builtInCount();
};

} // namespace urt::tls
