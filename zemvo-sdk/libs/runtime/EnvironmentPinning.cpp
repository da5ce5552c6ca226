/*
 * Parses certificate texts into a list of pins, builds the TLS configuration that trusts them, and
 * compares a server's chain with them. load() fills the list and applies() decides whether it
 * counts for a connection; sslConfiguration() follows that decision. chainShowsPin() is static and
 * works on the lists it is given, so a caller can run it on copies, and it does not consult
 * applies() itself.
 */
#include "EnvironmentPinning.h"

#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QSslConfiguration>
#include <QSslKey>

namespace {

const QString kCertHeader = QStringLiteral("-----BEGIN CERTIFICATE-----");
const QString kCertFooter = QStringLiteral("-----END CERTIFICATE-----");

QSslCertificate parseCertificateText(const QString &text)
{
    QString pem = text;
    // Bare base64 gets the PEM frame. Text that already has one may carry line breaks as a
    // backslash followed by "n", which are turned into real ones so the PEM parser finds its
    // lines.
    if (!pem.contains(kCertHeader))
        pem = kCertHeader + QLatin1Char('\n') + pem + QLatin1Char('\n') + kCertFooter;
    else
        pem.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return QSslCertificate(pem.toUtf8(), QSsl::Pem);
}

// Two null keys compare equal in Qt, so without the null test two certificates with no readable
// key would count as a match.
bool sameKey(const QSslCertificate &a, const QSslCertificate &b)
{
    const QSslKey keyA = a.publicKey();
    return !keyA.isNull() && keyA == b.publicKey();
}

void logChains(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &pinned)
{
    qCInfo(lcRuntime).noquote() << "IS-PINNED CHECK: Peer Certs Chain Size = " + QString::number(peerChain.size());
    for (int i = 0; i < peerChain.size(); ++i)
        qCInfo(lcRuntime).noquote() << QStringLiteral("\tPeer(%1) Public Key: ").arg(i) + QString::fromUtf8(peerChain[i].publicKey().toPem());
    qCInfo(lcRuntime).noquote() << "IS-PINNED CHECK: Pinned Certs Chain Size = " + QString::number(pinned.size());
    for (int i = 0; i < pinned.size(); ++i)
        qCInfo(lcRuntime).noquote() << QStringLiteral("\tPinned(%1) Public Key: ").arg(i) + QString::fromUtf8(pinned[i].publicKey().toPem());
}

} // namespace

void EnvironmentPinning::load(const QStringList &texts, const QString &tag)
{
    if (!m_enterprise || !m_enabled || texts.isEmpty())
        return;
    qCDebug(lcRuntime).noquote() << QStringLiteral("LOAD NETWORK CONFIG %1: Pinning %2 SSL certificates.").arg(tag).arg(texts.size());
    QList<QSslCertificate> certificates;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        const QSslCertificate certificate = parseCertificateText(text);
        if (certificate.isNull() || certificate.isBlacklisted())
            qCDebug(lcRuntime).noquote() << "LOAD SSL CERTS: *** Invalid certificate used";
        // A null certificate stays in the list: it never matches a peer key.
        if (!certificate.isBlacklisted())
            certificates.append(certificate);
    }
    // Replaces the earlier pins instead of adding to them. The early return above leaves them
    // untouched.
    m_certificates = certificates;
}

bool EnvironmentPinning::applies(bool bypass) const
{
    return !m_certificates.isEmpty() && !bypass && m_enterprise && m_enabled;
}

QSslConfiguration EnvironmentPinning::sslConfiguration(bool bypass) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the default authorities for the connection, so a chain has to lead to one of
    // the pins.
    if (applies(bypass))
        configuration.setCaCertificates(m_certificates);
    return configuration;
}

bool EnvironmentPinning::chainShowsPin(const QList<QSslCertificate> &peerChain, const QList<QSslCertificate> &pinned)
{
    // A pinned certificate in the chain itself needs no comparison of keys
    // (each one writes both keys out): the anchor of a validated chain is.
    for (const QSslCertificate &peer : peerChain) {
        // The key test keeps a null peer certificate from matching a null entry in the pinned
        // list.
        if (pinned.contains(peer) && !peer.publicKey().isNull())
            return true;
    }
    // Comparing keys also finds a certificate that was reissued with the same key, which differs
    // from the pinned one as a whole.
    for (const QSslCertificate &peer : peerChain) {
        for (const QSslCertificate &pin : pinned) {
            if (sameKey(peer, pin))
                return true;
        }
    }
    logChains(peerChain, pinned);
    return false;
}
