/*
 * Runs an OpenID provider script as a child process and talks to it over HTTPS. The constructor
 * writes the users to a temporary folder, starts node and waits for one line of JSON that names
 * the issuer and the authority's certificate file. An empty issuer means that the start failed.
 * The later calls build on these two values: they go through request, which blocks until the reply
 * ends and turns a failure into an empty object.
 */
#include "IdentityProvider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>

namespace nettest {

namespace {

constexpr int kStartMs = 60000;
constexpr int kControlMs = 20000;

QString randomSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The generator fills 32-bit words, so 8 of them cover the 32 bytes; as hex the secret has 64
    // characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

IdentityProvider::IdentityProvider(const QList<User> &users, const QString &idTokenAlg)
    : m_secret(randomSecret())
{
    if (!m_state.isValid()) {
        m_error = QStringLiteral("no state folder");
        return;
    }
    QJsonArray list;
    for (const User &user : users)
        list.append(QJsonObject{{"name", user.name}, {"password", user.password}, {"email", user.email}});
    const QString usersFile = m_state.filePath(QStringLiteral("users.json"));
    QFile file(usersFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson()) < 0) {
        m_error = QStringLiteral("the users file could not be written");
        return;
    }
    // Closing flushes the buffered text, so node finds the whole list when it opens the file.
    file.close();
    QStringList arguments{QStringLiteral(ZEMVO_IDENTITY_PROVIDER_SCRIPT), QStringLiteral("--state"),
                          m_state.filePath(QStringLiteral("provider")), QStringLiteral("--users"), usersFile,
                          QStringLiteral("--client-id"), clientId, QStringLiteral("--client-secret"), m_secret,
                          QStringLiteral("--redirect"), redirect, QStringLiteral("--id-token-alg"), idTokenAlg};
    // The authority of the trust store the test runs with, when it has one.
    const QString authority = qEnvironmentVariable("ZEMVO_TEST_IDENTITY_CA");
    if (!authority.isEmpty())
        arguments << QStringLiteral("--authority-cert") << authority << QStringLiteral("--authority-key")
                  << qEnvironmentVariable("ZEMVO_TEST_IDENTITY_CA_KEY");
    // Only the error output is passed on to the test's own; standard output stays readable here,
    // because the ready line comes through it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("node"), arguments);
    if (!m_process.waitForStarted(kStartMs)) {
        m_error = QStringLiteral("node did not start: ") + m_process.errorString();
        return;
    }
    // Part of a line is not enough to parse, so the wait goes on until a whole line is there or
    // the process has ended. In the second case the line read below is empty, and so is the
    // issuer.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(kStartMs);
    const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
    m_issuer = ready.value("issuer").toString();
    m_caFile = ready.value("ca").toString();
    if (m_issuer.isEmpty())
        m_error = QStringLiteral("the identity provider did not start");
}

IdentityProvider::~IdentityProvider()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // it ends when its input ends
    // A provider that outlives the end of its input by 10 s is killed, so that no node process
    // stays behind.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QSslCertificate IdentityProvider::authority() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_caFile);
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

QJsonObject IdentityProvider::company(const QString &companyId)
{
    return QJsonObject{{"company", companyId}, {"issuer", m_issuer}, {"clientId", clientId},
                       {"clientSecret", m_secret}, {"redirect", redirect}, {"jwks", jwks()}};
}

QJsonObject IdentityProvider::jwks()
{
    // Fetched once and kept. A failed fetch leaves the set empty, so the next call asks again.
    if (m_jwks.isEmpty())
        m_jwks = request(QStringLiteral("/jwks"), nullptr);
    return m_jwks;
}

QJsonObject IdentityProvider::post(const QString &path, const QJsonObject &body)
{
    return request(path, &body);
}

QJsonObject IdentityProvider::request(const QString &path, const QJsonObject *body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_issuer + path));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates({authority()});
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The timeout aborts a stalled transfer, which also emits finished; the loop below therefore
    // needs no timer of its own.
    request.setTransferTimeout(kControlMs);
    QNetworkReply *reply = body ? manager.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact))
                                : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits for an event loop to run again, so the reply can still be read in the lines
    // below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return QJsonObject();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

bool IdentityProvider::tamperNextIdToken(const QJsonObject &changes)
{
    return post(QStringLiteral("/_test/tamper"), changes).contains(QStringLiteral("sessions"));
}

int IdentityProvider::sessionCount()
{
    const QJsonObject answer = post(QStringLiteral("/_test/sessions"), QJsonObject());
    // The member's presence tells a provider with 0 sessions from a failed request, whose empty
    // object gives -1.
    return answer.contains(QStringLiteral("sessions")) ? answer.value(QStringLiteral("sessions")).toInt() : -1;
}

} // namespace nettest
