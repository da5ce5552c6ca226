#pragma once

// An update feed as tests use it: a real HTTPS file server (Python's, over
// TLS) serving a folder on 127.0.0.1 with a certificate made for the run, a
// plain HTTP server over the same folder, and the maker's Ed25519 signing
// key; keys, certificate and signatures are made with the openssl command
// line.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

namespace updatetest {

// One release of the feed. An empty signature writes no signature
// attribute; length -1 writes the package's own size; an empty package URL
// offers the package from the HTTPS server.
struct FeedRelease {
    QString title;
    QString packageName;
    QString signature;
    qint64 length = -1;
    QString packageUrl {};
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
    // The same file from the plain HTTP server.
    QString plainUrl(const QString &file) const;
    QString directory() const { return m_dir.path(); }
    // Base64 of the 32 raw bytes of the signing key's public half.
    QString publicKey() const { return m_publicKey; }
    // Base64 of the Ed25519 signature over bytes, by the signing key.
    QString sign(const QByteArray &bytes) const;
    // What the maker publishes for a release: the signature over the
    // version, a line feed and the package.
    QString signRelease(const QString &version, const QByteArray &package) const;
    // Base64 of a public key that signs nothing here.
    QString otherPublicKey() const { return m_otherPublicKey; }

    bool writeFile(const QString &name, const QByteArray &bytes) const;
    // Writes the feed under `name` with one item per release, newest first.
    bool writeFeed(const QString &name, const QList<FeedRelease> &releases) const;

private:
    bool openssl(const QStringList &arguments, QByteArray *out = nullptr) const;
    QString rawPublicKey(const QString &privatePem) const;
    bool launch(QString *why);
    static quint16 launchServer(QProcess &server, const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_plainServer;
    quint16 m_port = 0;
    quint16 m_plainPort = 0;
    QString m_publicKey;
    QString m_otherPublicKey;
    QSslCertificate m_certificate;
};

} // namespace updatetest
