// EnvironmentMgr: certificate pinning and the TLS configuration of the
// connections to the messaging server. Called from the network workers.

#include "EnvironmentMgr.h"

#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>

namespace {

const QString kCertHeader = QStringLiteral("-----BEGIN CERTIFICATE-----");
const QString kCertFooter = QStringLiteral("-----END CERTIFICATE-----");

QSslCertificate parseCertificateText(const QString &text)
{
    QString pem = text;
    if (!pem.contains(kCertHeader))
        pem = kCertHeader + QLatin1Char('\n') + pem + QLatin1Char('\n') + kCertFooter;
    else
        pem.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return QSslCertificate(pem.toUtf8(), QSsl::Pem);
}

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

bool EnvironmentMgr::pinningAppliesLocked(bool bypass) const
{
    return !m_pinning.certificates.isEmpty() && !bypass && m_edition == Enterprise && m_pinning.enabled;
}

void EnvironmentMgr::loadPinnedCertificates(const QStringList &texts, const QString &tag)
{
    QMutexLocker lock(&m_mutex);
    loadPinnedCertificatesLocked(texts, tag);
}

void EnvironmentMgr::loadPinnedCertificatesLocked(const QStringList &texts, const QString &tag)
{
    if (m_edition != Enterprise || !m_pinning.enabled || texts.isEmpty())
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
    m_pinning.certificates = certificates;
}

void EnvironmentMgr::setPinnedCertificates(const QList<QSslCertificate> &certificates)
{
    QMutexLocker lock(&m_mutex);
    if (m_pinning.certificates != certificates)
        m_pinning.certificates = certificates;
}

void EnvironmentMgr::applyCertificatePinning(QNetworkRequest &request, bool bypass) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    {
        QMutexLocker lock(&m_mutex);
        configuration.setCaCertificates(pinningAppliesLocked(bypass) ? m_pinning.certificates
                                                                     : QSslConfiguration::systemCaCertificates());
    }
    request.setSslConfiguration(configuration);
}

void EnvironmentMgr::prepareSslConfiguration(QWebSocket &socket, bool bypass) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    {
        QMutexLocker lock(&m_mutex);
        configuration.setCaCertificates(pinningAppliesLocked(bypass) ? m_pinning.certificates
                                                                     : QSslConfiguration::systemCaCertificates());
    }
    socket.setSslConfiguration(configuration);
}

bool EnvironmentMgr::isPinned(const QList<QSslCertificate> &peerChain, bool bypass) const
{
    QList<QSslCertificate> pinned;
    {
        QMutexLocker lock(&m_mutex);
        if (!pinningAppliesLocked(bypass))
            return true;
        pinned = m_pinning.certificates;
    }
    // Where pinning applies, a connection that shows no chain has proved
    // nothing and must not pass.
    for (const QSslCertificate &peer : peerChain) {
        for (const QSslCertificate &pin : pinned) {
            if (sameKey(peer, pin))
                return true;
        }
    }
    logChains(peerChain, pinned);
    return false;
}
