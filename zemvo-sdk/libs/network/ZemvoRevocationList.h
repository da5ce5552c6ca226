#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// The process-wide list of revoked certificates, keyed by serial number and
// issuer name, loaded once from a JSON array (":/onecrl.json" by default).
// Every function may be called from any thread; one mutex guards the set,
// its loaded flag and the load.
class ZemvoRevocationList
{
public:
    static bool isCertificateRevoked(const QSslCertificate &certificate);
    // True when any certificate of the chain is revoked: the list names
    // revoked authorities, so the server's own certificate is not enough.
    static bool isChainRevoked(const QList<QSslCertificate> &chain);
    static void loadRevocationList();
    // Tests point the list at another file and force a reload.
    static void setSourcePath(const QString &path);
    static QString keyOf(const QSslCertificate &certificate);
};
