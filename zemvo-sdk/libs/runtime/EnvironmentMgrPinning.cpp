// EnvironmentMgr: the pinning API the network workers call from their
// threads; the rules are EnvironmentPinning's.

#include "EnvironmentMgr.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

void EnvironmentMgr::loadPinnedCertificates(const QStringList &texts, const QString &tag)
{
    QMutexLocker lock(&m_mutex);
    m_pinning.load(texts, tag);
}

void EnvironmentMgr::setPinnedCertificates(const QList<QSslCertificate> &certificates)
{
    QMutexLocker lock(&m_mutex);
    m_pinning.setCertificates(certificates);
}

void EnvironmentMgr::applyCertificatePinning(QNetworkRequest &request, bool bypass) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list with the pinning object's anchors for this request alone; the
    // process-wide default configuration is not changed.
    configuration.setCaCertificates(read(m_pinning).trustAnchors(bypass));
    request.setSslConfiguration(configuration);
}

void EnvironmentMgr::prepareSslConfiguration(QWebSocket &socket, bool bypass) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(read(m_pinning).trustAnchors(bypass));
    socket.setSslConfiguration(configuration);
}

bool EnvironmentMgr::isPinned(const QList<QSslCertificate> &peerChain, bool bypass) const
{
    // One copy serves both tests below, so a concurrent reload cannot pair the old rule with new
    // certificates.
    const EnvironmentPinning pinning = read(m_pinning);
    // True also means that pinning does not apply, in which case the chain is not examined. When
    // it does apply, the chain has to show one of the pins.
    return !pinning.applies(bypass) || EnvironmentPinning::chainShowsPin(peerChain, pinning.certificates());
}
