#include "ZemvoRevocationList.h"

#include "ZemvoNetworkLog.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

static void initNetworkResources()
{
    Q_INIT_RESOURCE(network);
}

namespace {

QMutex g_mutex;
QSet<QString> g_keys;
bool g_loaded = false;
QString g_source = QStringLiteral(":/onecrl.json");

const char *const kEntryFields[] = {"organizationName", "commonName", "localityName",
                                    "organizationalUnitName", "countryName", "stateOrProvinceName",
                                    "emailAddress"};
const QSslCertificate::SubjectInfo kIssuerFields[] = {
    QSslCertificate::Organization, QSslCertificate::CommonName, QSslCertificate::LocalityName,
    QSslCertificate::OrganizationalUnitName, QSslCertificate::CountryName, QSslCertificate::StateOrProvinceName,
    QSslCertificate::EmailAddress};

QString entryKey(const QJsonObject &entry)
{
    QString key = entry.value("serial").toString().toLower();
    for (const char *field : kEntryFields)
        key += entry.value(QLatin1String(field)).toString();
    return key;
}

void loadLocked()
{
    g_keys.clear();
    QFile file(g_source);
    const QByteArray text = file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (text.isEmpty() || error.error != QJsonParseError::NoError) {
        qCDebug(lcNetwork, "Error loading CRL");
        return;
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        if (value.isObject() && entry.contains("serial"))
            g_keys.insert(entryKey(entry));
    }
    qCDebug(lcNetwork).noquote() << QStringLiteral("Loaded %1 revoked certificates").arg(g_keys.size());
    g_loaded = true;
}

}

QString ZemvoRevocationList::keyOf(const QSslCertificate &certificate)
{
    QString key = QString::fromLatin1(certificate.serialNumber()).remove(QLatin1Char(':')).toLower();
    for (QSslCertificate::SubjectInfo field : kIssuerFields)
        key += certificate.issuerInfo(field).join(QString());
    return key;
}

void ZemvoRevocationList::loadRevocationList()
{
    initNetworkResources();
    QMutexLocker locker(&g_mutex);
    loadLocked();
}

void ZemvoRevocationList::setSourcePath(const QString &path)
{
    QMutexLocker locker(&g_mutex);
    g_source = path;
    g_loaded = false;
    g_keys.clear();
}

bool ZemvoRevocationList::isCertificateRevoked(const QSslCertificate &certificate)
{
    initNetworkResources();
    const QString key = keyOf(certificate);
    QMutexLocker locker(&g_mutex);
    if (!g_loaded)
        loadLocked();
    if (g_keys.isEmpty())
        qCWarning(lcNetwork, "Checking against empty CRL");
    if (!g_keys.contains(key))
        return false;
    qCDebug(lcNetwork).noquote() << "Certificate Revoked by CRL: " + key;
    return true;
}

bool ZemvoRevocationList::isChainRevoked(const QList<QSslCertificate> &chain)
{
    for (const QSslCertificate &certificate : chain) {
        if (isCertificateRevoked(certificate))
            return true;
    }
    return false;
}
