// Certificates pinned for one request.
#include "ZemvoRequestContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoPinCheck.h"

#include <QDebug>
#include <QSslKey>

namespace {
const QString kHeader = QStringLiteral("-----BEGIN CERTIFICATE-----");
const QString kFooter = QStringLiteral("-----END CERTIFICATE-----");

QSslCertificate parsePem(QString text)
{
    if (!text.contains(kHeader))
        text = kHeader + QLatin1Char('\n') + text + QLatin1Char('\n') + kFooter;
    else
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return QSslCertificate(text.toUtf8(), QSsl::Pem);
}

void logKeys(const char *label, const char *entry, const QList<QSslCertificate> &certificates)
{
    qCInfo(lcNetwork).noquote() << QString::fromLatin1(label) + QString::number(certificates.size());
    for (int i = 0; i < certificates.size(); ++i)
        qCInfo(lcNetwork).noquote() << QStringLiteral("\t%1(%2) Public Key: ").arg(QLatin1String(entry)).arg(i)
                                 + QString::fromUtf8(certificates[i].publicKey().toPem());
}
}

void ZemvoRequestContext::setPinnedCertificates(const QStringList &texts)
{
    if (texts.isEmpty() || !isPinningSwitchedOn())
        return;
    QList<QSslCertificate> certificates;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        const QSslCertificate certificate = parsePem(text);
        if (certificate.isNull() || certificate.isBlacklisted())
            qCDebug(lcNetwork).noquote() << kindName() + ": LOAD SSL CERTS - *** Invalid certificate used";
        // Kept all the same: it matches no server.
        certificates.append(certificate);
    }
    if (certificates.isEmpty())
        return;
    qCDebug(lcNetwork).noquote() << kindName() + ": *** Request SSL Pinning, certs = " + QString::number(certificates.size());
    pinnedCerts = certificates;
    externalRequest = false;
}

// The chain is judged as validated against the pins; a connection that
// shows no chain proves nothing and does not pass while pins are in force.
bool ZemvoRequestContext::isPinned(const QList<QSslCertificate> &peerChain) const
{
    if (pinnedCerts.isEmpty() || !isPinningSwitchedOn())
        return true;
    if (ZemvoPinCheck::chainCarriesPin(peerChain, pinnedCerts))
        return true;
    logKeys("IS-PINNED CHECK: Peer Certs Chain Size = ", "Peer", peerChain);
    logKeys("IS-PINNED CHECK: Pinned Certs Chain Size = ", "Pinned", pinnedCerts);
    return false;
}

QSslConfiguration ZemvoRequestContext::applyPinnedCertificates(const QSslConfiguration &configuration) const
{
    QSslConfiguration copy = configuration;
    if (!pinnedCerts.isEmpty() && isPinningSwitchedOn())
        copy.setCaCertificates(pinnedCerts);
    return copy;
}
