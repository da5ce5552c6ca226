/*
 * Builds a signed update feed for tests out of child processes and one temporary folder. Starting
 * it makes two signing keys and a TLS certificate with openssl, then launches an HTTPS and a plain
 * HTTP server over the folder's www subfolder. Tests then sign packages, write them and write the
 * feed that offers them. Keys and signing input stay outside www, so they are not served. URLs,
 * keys and signatures are meaningful only after a successful start.
 */
#include "UpdateFeedServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>

namespace updatetest {

UpdateFeedServer::UpdateFeedServer() = default;

UpdateFeedServer::~UpdateFeedServer()
{
    // The servers are stopped before the members go, because destroying m_dir removes the folder
    // they serve.
    for (QProcess *server : {&m_server, &m_plainServer}) {
        if (server->state() != QProcess::NotRunning) {
            server->kill();
            server->waitForFinished(5000);
        }
    }
}

bool UpdateFeedServer::openssl(const QStringList &arguments, QByteArray *out) const
{
    QProcess process;
    // Lets the callers name key and certificate files relative to the temporary folder.
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl cannot be started or runs longer than 30 seconds. On
    // failure *out is left as it was.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

QString UpdateFeedServer::rawPublicKey(const QString &privatePem) const
{
    QByteArray der;
    if (!openssl({"pkey", "-in", privatePem, "-pubout", "-outform", "DER"}, &der) || der.size() < 32)
        return QString();
    // The DER form of an Ed25519 public key is a fixed header followed by the 32 key bytes, so the
    // last 32 bytes are the raw key.
    return QString::fromLatin1(der.right(32).toBase64());
}

bool UpdateFeedServer::start(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const bool made = openssl({"genpkey", "-algorithm", "ed25519", "-out", "sign.pem"})
        && openssl({"genpkey", "-algorithm", "ed25519", "-out", "other.pem"})
        && openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                    "tls-key.pem", "-out", "tls-cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"});
    m_publicKey = made ? rawPublicKey(QStringLiteral("sign.pem")) : QString();
    m_otherPublicKey = made ? rawPublicKey(QStringLiteral("other.pem")) : QString();
    QFile certificate(m_dir.filePath(QStringLiteral("tls-cert.pem")));
    if (!made || m_publicKey.isEmpty() || m_otherPublicKey.isEmpty() || !certificate.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("openssl could not make the keys and the certificate");
        return false;
    }
    m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    return launch(why);
}

// The port the server prints once it listens; 0 when it did not start.
quint16 UpdateFeedServer::launchServer(QProcess &server, const QStringList &arguments)
{
    // The server's error output goes to the test's own, which leaves standard output for the port
    // line.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(ZEMVO_TEST_PYTHON3), QStringList{QStringLiteral(ZEMVO_TEST_FILE_SERVER)} + arguments);
    QDeadlineTimer deadline(15000);
    // Waits in short steps, so a server that exits early ends the loop long before the 15 seconds
    // are over.
    while (!server.canReadLine() && server.state() != QProcess::NotRunning && !deadline.hasExpired())
        server.waitForReadyRead(100);
    // A line that is not a number converts to 0 and so counts as a failed start.
    const quint16 port = server.canReadLine() ? quint16(server.readLine().trimmed().toUInt()) : 0;
    if (port == 0) {
        server.kill();
        server.waitForFinished(5000);
    }
    return port;
}

bool UpdateFeedServer::launch(QString *why)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
    const QString www = m_dir.filePath(QStringLiteral("www"));
    m_port = launchServer(m_server, {www, m_dir.filePath(QStringLiteral("tls-cert.pem")),
                                     m_dir.filePath(QStringLiteral("tls-key.pem"))});
    // The plain server is started only when the first one runs; a 0 in either port fails the
    // launch.
    m_plainPort = m_port ? launchServer(m_plainServer, {www, QStringLiteral("--plain")}) : 0;
    if (m_port != 0 && m_plainPort != 0)
        return true;
    *why = QStringLiteral("the file servers did not start");
    return false;
}

void UpdateFeedServer::trustInProcess() const
{
    // Adds to the authorities already in the default configuration rather than replacing them. It
    // needs a finished start, which is what loads m_certificate.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString UpdateFeedServer::url(const QString &file) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(file);
}

QString UpdateFeedServer::plainUrl(const QString &file) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_plainPort).arg(file);
}

QString UpdateFeedServer::signRelease(const QString &version, const QByteArray &package) const
{
    // The line feed marks where the version ends, so with a one-line version the same signed bytes
    // cannot be split into another version and package.
    return sign(version.toUtf8() + '\n' + package);
}

QString UpdateFeedServer::sign(const QByteArray &bytes) const
{
    // Each call overwrites this one file, so its content matters only until openssl has read it.
    const QString input = m_dir.filePath(QStringLiteral("to-sign"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    // Closing flushes the buffered bytes to disk before openssl opens the file.
    file.close();
    QByteArray signature;
    // Ed25519 signs the message itself rather than a digest made beforehand, hence -rawin. A
    // failure returns an empty string, which writeFeed would turn into an item without a
    // signature.
    if (!openssl({"pkeyutl", "-sign", "-inkey", "sign.pem", "-rawin", "-in", input}, &signature))
        return QString();
    return QString::fromLatin1(signature.toBase64());
}

bool UpdateFeedServer::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(m_dir.filePath(QStringLiteral("www/") + name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool UpdateFeedServer::writeFeed(const QString &name, const QList<FeedRelease> &releases) const
{
    QString items;
    for (const FeedRelease &release : releases) {
        // The package's own size is read from www, so the package has to be written before the
        // feed; a missing file gives 0.
        const qint64 size = release.length >= 0
            ? release.length
            : QFileInfo(m_dir.filePath(QStringLiteral("www/") + release.packageName)).size();
        // The leading space belongs to the attribute, so leaving the signature out still gives a
        // well-formed enclosure tag.
        const QString signature = release.signature.isEmpty()
            ? QString()
            : QStringLiteral(" sparkle:edSignature=\"%1\"").arg(release.signature);
        // The title, URL and signature are filled in by one call, so a marker such as %2 inside
        // one of them is not replaced by the next. The size then takes %4, the lowest marker left.
        items += QStringLiteral("    <item>\n"
                                "      <title>%1</title>\n"
                                "      <pubDate>Mon, 28 Dec 2026 10:00:00 +0000</pubDate>\n"
                                "      <enclosure url=\"%2\"%3 length=\"%4\" type=\"application/octet-stream\"/>\n"
                                "    </item>\n")
                     .arg(release.title, release.packageUrl.isEmpty() ? url(release.packageName) : release.packageUrl,
                          signature)
                     .arg(size);
    }
    const QString feed = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                        "<rss version=\"2.0\" xmlns:sparkle=\"urn:test:sparkle\">\n"
                                        "  <channel>\n"
                                        "    <title>Test releases</title>\n%1"
                                        "  </channel>\n"
                                        "</rss>\n")
                             .arg(items);
    return writeFile(name, feed.toUtf8());
}

} // namespace updatetest
