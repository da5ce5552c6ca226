#pragma once

#include <QList>
#include <QSslCertificate>

// Pinning decides on the chain the TLS layer validated, never on what the
// peer merely sent: a pinned certificate appended to a foreign chain proves
// nothing. The chain is rebuilt here with OpenSSL from the peer's
// certificates and the pinned anchors (a pinned intermediate is an anchor
// too); an empty result means the peer does not chain to any pin.
class ZemvoPinCheck
{
public:
    static QList<QSslCertificate> validatedChain(const QList<QSslCertificate> &peerChain,
                                                 const QList<QSslCertificate> &anchors);
    // True when a certificate of the validated chain carries the public key
    // of a pinned certificate.
    static bool chainCarriesPin(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &pins);

private:
    // The chain as OpenSSL builds it, without the thread's remembered ones.
    static QList<QSslCertificate> buildChain(const QList<QSslCertificate> &peerChain,
                                             const QList<QSslCertificate> &anchors);
};
