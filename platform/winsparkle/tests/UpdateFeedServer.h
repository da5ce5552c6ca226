#pragma once

// An update feed as tests use it: a real HTTPS file server (Python's, over
// TLS) serving a folder on 127.0.0.1 with a certificate made for the run,
// and the maker's Ed25519 signing key; keys, certificate and signatures are
// made with the openssl command line.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

namespace updatetest {

// One release of the feed. An empty signature writes no signature
// attribute; length -1 writes the package's own size.
struct FeedRelease {
    QString title;
    QString packageName;
    QString signature;
    qint64 length = -1;
};

class UpdateFeedServer
{
public:
    UpdateFeedServer();
    ~UpdateFeedServer();

    // False, with the reason in *why, when a key, the certificate or the
    // server could not be made.
    bool start(QString *why);
    // Makes this server's certificate trusted by the process's default TLS
    // configuration (set before a network access manager is created).
    void trustInProcess() const;

    QString url(const QString &file) const;
    QString directory() const { return m_dir.path(); }
    // Base64 of the 32 raw bytes of the signing key's public half.
    QString publicKey() const { return m_publicKey; }
    // Base64 of the Ed25519 signature over bytes, by the signing key.
    QString sign(const QByteArray &bytes) const;
    // Base64 of a public key that signs nothing here.
    QString otherPublicKey() const { return m_otherPublicKey; }

    bool writeFile(const QString &name, const QByteArray &bytes) const;
    // Writes the feed under `name` with one item per release, newest first.
    bool writeFeed(const QString &name, const QList<FeedRelease> &releases) const;

private:
    bool openssl(const QStringList &arguments, QByteArray *out = nullptr) const;
    QString rawPublicKey(const QString &privatePem) const;
    bool launch(QString *why);

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_publicKey;
    QString m_otherPublicKey;
    QSslCertificate m_certificate;
};

} // namespace updatetest
