#include "TestServer.h"

#include "CFValues.h"
#include "HttpConnection.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslSocket>

namespace {

QByteArray randomToken()
{
    QByteArray bytes(16, '\0');
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return bytes.toHex();
}

}

TestServer::TestServer(TestServerConfig config)
    : m_config(std::move(config))
{
    if (m_config.controlToken.isEmpty())
        m_config.controlToken = randomToken();
}

TestServer::~TestServer()
{
    m_switchboard.reset();
    m_sessions.reset();
    m_registry.reset();
    zemvoServerKeyFree(&m_serverKey);
    zemvoServerNoncesFree(&m_registrationNonces);
}

bool TestServer::start(QString *error)
{
    if (m_config.basicCredential.indexOf(':') <= 0) {
        *error = QStringLiteral("a Basic credential \"user:password\" is required");
        return false;
    }
    m_certificates = m_config.chainFile.isEmpty()
                         ? TestCertificates::create(m_config.stateDirectory, m_config.address, error)
                         : TestCertificates::load(m_config.chainFile, m_config.keyFile, m_config.caFile, error);
    if (m_certificates.chain.isEmpty() || m_certificates.key.isNull())
        return false;
    if (!m_config.accountsFile.isEmpty() && !m_accounts.load(m_config.accountsFile, error))
        return false;
    if (!loadServerKey(error))
        return false;
    m_sessions = std::make_unique<TestSessions>(m_serverKey, m_accounts);
    m_switchboard = std::make_unique<TestSwitchboard>(*m_sessions, m_mailboxes);
    m_fileProxy = std::make_unique<TestFileProxy>(m_config.stateDirectory, m_config.basicCredential, *m_sessions);
    m_registry = std::make_unique<TestRegistry>(m_config.stateDirectory);
    if (!listen(m_config.address, m_config.port)) {
        *error = errorString();
        return false;
    }
    return true;
}

// The static key persists in the state directory, so clients that stored
// its public half keep working across restarts.
bool TestServer::loadServerKey(QString *error)
{
    QFile file(m_config.stateDirectory + "/server-key.der");
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray der = file.readAll();
        CFDataRef data = toData(der);
        m_serverKey = zemvoServerKeyFromPrivate(data);
        CFRelease(data);
    } else {
        m_serverKey = zemvoServerKeyCreate();
        CFDataRef der = zemvoServerKeyPrivate(m_serverKey);
        if (der && file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(reinterpret_cast<const char *>(CFDataGetBytePtr(der)), CFDataGetLength(der));
        }
        if (der)
            CFRelease(der);
    }
    if (!m_serverKey)
        *error = QStringLiteral("no server key");
    return m_serverKey != nullptr;
}

QByteArray TestServer::readyLine() const
{
    const QJsonObject line{{"port", int(serverPort())},
                           {"caFile", m_config.chainFile.isEmpty() ? m_config.stateDirectory + "/ca.pem" : m_config.caFile},
                           {"serverKey", takeString(zemvoServerKeyPublic(m_serverKey))},
                           {"controlToken", QString::fromLatin1(m_config.controlToken)}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

void TestServer::addEndpoint(const QByteArray &path, bool sealed, Endpoint handler)
{
    m_routes.insert(path, Route{sealed, std::move(handler)});
}

void TestServer::addControl(const QByteArray &path, Control handler)
{
    m_controls.insert(path, std::move(handler));
}

void TestServer::addSocketRoute(const QByteArray &path, SocketRoute route)
{
    m_socketRoutes.insert(path, std::move(route));
}

void TestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Answers leave at once: a small answer written behind another still
    // unacknowledged one (the channel's upgrade answer after the session
    // tickets) otherwise waits for the peer's delayed acknowledgement, 40 ms.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setLocalCertificateChain(m_certificates.chain);
    socket->setPrivateKey(m_certificates.key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    new HttpConnection(
        socket, [this](const HttpRequest &request) { return onceStored(handle(request)); }, this,
        [this](const QByteArray &path, QSslSocket *upgraded) {
            if (m_socketRoutes.contains(path)) {
                m_socketRoutes.value(path)(upgraded);
                return true;
            }
            if (!m_switchboard || !TestSwitchboard::isChannelPath(path))
                return false;
            m_switchboard->adopt(upgraded);
            return true;
        });
    socket->startServerEncryption();
}

HttpResponse TestServer::bareStatus(int status)
{
    return HttpResponse::text(QByteArray::number(status));
}

HttpResponse TestServer::sealedReply(ApiCall &call, const QJsonObject &json)
{
    return HttpResponse::bytes(m_sessions->seal(call.session, QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

HttpResponse TestServer::registrationReply(ApiCall &call,
                                           const std::function<QJsonObject(const QJsonObject &)> &answer)
{
    const FormPart *secure = call.form.part("json_secure");
    const FormPart *id = call.form.part("json_id");
    if (!secure || !id)
        return bareStatus(-2);
    if (!m_registrationNonces)
        m_registrationNonces = zemvoServerNoncesCreate();
    QByteArray request;
    ZemvoServerHandshake *handshake = openRegistration(secure->body, id->body, m_registrationNonces, &request);
    // An opened handshake always comes with its request.
    if (!handshake)
        return bareStatus(-2);
    const QByteArray reply = QJsonDocument(answer(QJsonDocument::fromJson(request).object())).toJson(QJsonDocument::Compact);
    CFDataRef replyData = toData(reply);
    const QByteArray sealed = takeData(zemvoServerSealReply(handshake, replyData));
    CFRelease(replyData);
    zemvoServerHandshakeFree(&handshake);
    return HttpResponse::bytes(sealed);
}

QJsonObject TestServer::registrationJson(ApiCall &call) const
{
    const FormPart *secure = call.form.part("json_secure");
    const FormPart *id = call.form.part("json_id");
    if (!secure || !id)
        return QJsonObject();
    QByteArray json;
    ZemvoServerHandshake *handshake = openRegistration(secure->body, id->body, m_registry->nonces(), &json);
    zemvoServerHandshakeFree(&handshake);
    return QJsonDocument::fromJson(json).object();
}

ZemvoServerHandshake *TestServer::openRegistration(const QByteArray &payload, const QByteArray &payloadId,
                                                   ZemvoServerNonces *nonces, QByteArray *json) const
{
    CFStringRef p = toString(payload), i = toString(payloadId);
    CFDataRef opened = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake = zemvoServerOpenRegistration(m_serverKey, p, i, QDateTime::currentSecsSinceEpoch(),
                                                                  nonces, &opened, &status);
    CFRelease(p);
    CFRelease(i);
    *json = takeData(opened);
    return handshake;
}

ZemvoServerHandshake *TestServer::openHandshake(const QByteArray &envelope, ZemvoServerNonces *nonces,
                                                QByteArray *json) const
{
    CFDataRef input = toData(envelope);
    CFDataRef opened = nullptr;
    int32_t status = 0;
    ZemvoServerHandshake *handshake = zemvoServerOpenHandshake(m_serverKey, input, QDateTime::currentSecsSinceEpoch(),
                                                               nonces, &opened, &status);
    CFRelease(input);
    *json = takeData(opened);
    return handshake;
}

HttpResponse TestServer::sealedBytesReply(ApiCall &call, const QByteArray &bytes)
{
    return HttpResponse::bytes(m_sessions->seal(call.session, bytes));
}

HttpResponse TestServer::sealedTextReply(ApiCall &call, const QJsonObject &json)
{
    HttpResponse response = sealedReply(call, json);
    response.body = response.body.toBase64();
    return response;
}

QString TestServer::deviceOwner(const QString &appId) const
{
    QString owner = m_registry ? m_registry->ownerOfApp(appId) : QString();
    if (owner.isEmpty() && m_sessions)
        owner = m_sessions->ownerOfApp(appId);
    return owner.isEmpty() ? m_declaredDevices.value(appId) : owner;
}
