/*
 * Decides whether a peer's certificate chain leads to a pinned certificate. chainCarriesPin asks
 * validatedChain for the verified chain, which comes from the thread's remembered results or from
 * buildChain, where OpenSSL verifies the peer's certificates with the pins as the only trust
 * anchors. An empty chain stands for failure throughout, and so carries no pin.
 */
#include "ZemvoPinCheck.h"

#include "ZemvoValidatedChains.h"

#include <QSslKey>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <memory>

namespace {

// The caller owns the result and must free it; null means an empty or unparsable certificate.
// d2i_X509 moves the pointer it is given, hence the separate cursor.
X509 *toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    return der.isEmpty() ? nullptr : d2i_X509(nullptr, &cursor, der.size());
}

// The first i2d_X509 call only measures the encoding, the second writes it. The write advances
// cursor, while der still points at the start.
QSslCertificate fromX509(X509 *certificate)
{
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return QSslCertificate();
    QByteArray der(length, '\0');
    unsigned char *cursor = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(certificate, &cursor);
    return QSslCertificate(der, QSsl::Der);
}

// Frees the stack and drops one reference on each certificate in it, so a stack held this way must
// own a reference to each element.
struct StackFree {
    void operator()(STACK_OF(X509) *stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509Stack = std::unique_ptr<STACK_OF(X509), StackFree>;

}

// Each worker thread keeps its own: the chains its connections show.
QList<QSslCertificate> ZemvoPinCheck::validatedChain(const QList<QSslCertificate> &peerChain,
                                                     const QList<QSslCertificate> &anchors)
{
    if (peerChain.isEmpty() || anchors.isEmpty())
        return {};
    thread_local ZemvoValidatedChains validated;
    // The optional can tell a remembered empty chain, meaning failed verification, from a chain
    // not seen before.
    if (std::optional<QList<QSslCertificate>> known = validated.find(peerChain, anchors))
        return *known;
    const QList<QSslCertificate> result = buildChain(peerChain, anchors);
    validated.remember(peerChain, anchors, result);
    return result;
}

// Every certificate of the built chain is one given here (the store holds no
// others), so each is answered with the one it came from: parsing it back
// from its encoding would cost as much as the verification itself.
QList<QSslCertificate> ZemvoPinCheck::buildChain(const QList<QSslCertificate> &peerChain,
                                                 const QList<QSslCertificate> &anchors)
{
    QList<QSslCertificate> result;
    QList<QPair<const X509 *, const QSslCertificate *>> given;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    for (const QSslCertificate &anchor : anchors) {
        if (X509 *x = toX509(anchor)) {
            // The address is recorded only when the store accepted the certificate, because it is
            // later compared with the addresses in the verified chain.
            if (X509_STORE_add_cert(store.get(), x) == 1)
                given.append({x, &anchor});
            X509_free(x); // the store keeps its own reference
        }
    }
    // Lets the chain end at any certificate in the store, even an intermediate or the leaf.
    // Without the flag, a pin that is not self-signed could not end the chain.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509Stack untrusted(sk_X509_new_null());
    // Index 0 is the leaf, which is verified itself; the rest only help to build the path and earn
    // no trust by being sent.
    for (int i = 1; i < peerChain.size(); ++i) {
        if (X509 *x = toX509(peerChain[i])) {
            // The stack takes over the reference, so x is not freed here as it is for the anchors.
            sk_X509_push(untrusted.get(), x);
            given.append({x, &peerChain[i]});
        }
    }
    std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(peerChain.first()), X509_free);
    // A null leaf may be recorded here, since the check below returns before the list is searched.
    given.append({leaf.get(), &peerChain.first()});
    // The context uses the store, leaf and untrusted stack without owning them. Declared last, it
    // is destroyed first, while they still exist.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!leaf || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1)
        return result;
    if (X509_verify_cert(ctx.get()) != 1)
        return result;
    // This call returns a chain with its own references, leaf first and anchor last, which
    // X509Stack then releases.
    X509Stack chain(X509_STORE_CTX_get1_chain(ctx.get()));
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
        X509 *certificate = sk_X509_value(chain.get(), i);
        // The comparison is by address, not content; a certificate not found in the list is
        // converted from its encoding instead.
        const auto source = std::find_if(given.cbegin(), given.cend(),
                                         [certificate](const auto &entry) { return entry.first == certificate; });
        result.append(source != given.cend() ? *source->second : fromX509(certificate));
    }
    return result;
}

// Compares public keys, not whole certificates, so a reissued certificate with the same key still
// matches. For a verified chain of leaf, intermediate and pinned root, the first two match nothing
// and the root returns true.
bool ZemvoPinCheck::chainCarriesPin(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &pins)
{
    for (const QSslCertificate &certificate : validatedChain(peerChain, pins)) {
        const QSslKey key = certificate.publicKey();
        for (const QSslCertificate &pin : pins) {
            // The null test keeps two unreadable keys from counting as equal.
            if (!key.isNull() && key == pin.publicKey())
                return true;
        }
    }
    return false;
}
