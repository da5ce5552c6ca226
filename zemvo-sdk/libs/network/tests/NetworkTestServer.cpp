/*
 * Starts the test server as a child process, steers it over its control paths and opens a client
 * session with it. The constructor reads the port, server key and control token from the server's
 * ready line, and the control calls depend on them. Most of those calls wrap a JSON body around
 * control, which blocks until the reply or a time limit, and report anything but status 200 as
 * false or empty. ClientSession signs in a generated account, or takes the active session, and
 * runs the handshake through openSession.
 */
#include "NetworkTestServer.h"

#include <QUuid>

#include "CoreAccountFixture.h"

#include <zemvocore/ZemvoCore.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <functional>

namespace nettest {

namespace {

QString serverProgram()
{
    return qEnvironmentVariable("ZEMVO_BINARY_DIR") + QStringLiteral("/tools/test-server/zemvo-test-server");
}

QString cfText(CFStringRef text)
{
    return QString::fromStdString(coretest::text(text));
}

const coretest::TestAccount &generatedAccount()
{
    // Made on the first call and shared from then on, so repeated sign-ins in one test program are
    // for the same account. Its password has to match the one signInGeneratedAccount opens it
    // with.
    static const coretest::TestAccount account = coretest::makeAccount(userId.toStdString(), "1000:network-test", "pw");
    return account;
}

ZemvoSessionRef signInGeneratedAccount()
{
    int32_t status = 0;
    // The session becomes the active one only if it opened; after a failure the previous active
    // session stays and null is returned.
    ZemvoSessionRef session = coretest::openWithPassword(generatedAccount(), "pw", &status);
    if (session)
        setActiveSession(session);
    return session;
}

}

bool activateGeneratedSession()
{
    // A session that is already active is kept. The sign-in runs only when there is none, and its
    // null result turns into false.
    return getActiveSession() || signInGeneratedAccount();
}

QJsonObject defaultAccounts(const QByteArray &caPem)
{
    QJsonObject alice{{"userId", userId}, {"networkId", "net-1"}, {"isActive", true}};
    // Several lists hold an empty string beside the real entries, so a client reading them meets
    // blanks as well.
    QJsonObject network{{"hosts", QJsonArray{"chat.example.org", ""}},
                        {"certificates", QJsonArray{QString::fromLatin1(caPem), ""}},
                        {"censorshipProxyConfigTimestamp", 1700000000},
                        {"censorshipProxyConfig", "proxy-config-text"},
                        {"voiceVideoHosts", QJsonArray{"vv1.example.org", ""}},
                        {"quickResponses", QJsonArray{"On my way", "", "Call you later"}}};
    return QJsonObject{{"accounts", QJsonArray{alice}}, {"network", network}};
}

NetworkTestServer::NetworkTestServer(const QJsonObject &accounts, const QStringList &extraArgs,
                                     const QStringList &launcher, const QString &address)
{
    if (!address.isEmpty())
        m_address = address;
    const QString accountsFile = m_state.path() + QStringLiteral("/accounts.json");
    QFile file(accountsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(accounts).toJson()) < 0) {
        m_error = QStringLiteral("cannot write the accounts file");
        return;
    }
    // The text has to be on disk before the server starts and reads it.
    file.close();
    // With separate channels the server's error output is kept for the message at the end of the
    // constructor. When the variable is set it goes straight to the test's own error output, and
    // that message has nothing to add.
    m_process.setProcessChannelMode(qEnvironmentVariableIsSet("ZEMVO_TEST_SERVER_STDERR") ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    QStringList arguments{"--state-dir", m_state.path(), "--accounts", accountsFile,
                          "--basic-credential", QString::fromLatin1(basicCredential), "--address", m_address,
                          "--exit-with-parent"};
    arguments += extraArgs;
    // A launcher runs the server as its own argument: {"nice", "-n", "5"} becomes nice -n 5, then
    // the server's path, then the server's arguments.
    if (launcher.isEmpty())
        m_process.start(serverProgram(), arguments);
    else
        m_process.start(launcher.first(), launcher.mid(1) + QStringList{serverProgram()} + arguments);
    // The ready line is the first line that is a JSON object.
    while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
        // One read can bring several lines, so all complete ones are taken before waiting again. A
        // line that is not a JSON object parses to an empty object and is passed over.
        while (m_process.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
            if (line.contains("port")) {
                m_port = quint16(line.value("port").toInt());
                m_serverKey = line.value("serverKey").toString();
                m_token = line.value("controlToken").toString().toLatin1();
                // Leaving here keeps m_error empty.
                return;
            }
        }
    }
    // Reached when the process ended or printed nothing for 10 s without a ready line. The 10 s
    // start anew with each output, so they do not limit the whole start.
    m_error = QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
}

NetworkTestServer::~NetworkTestServer()
{
    m_process.terminate();
    // The server gets 5 s to end by itself before it is killed. The last wait collects the killed
    // process and returns at once if it has already ended.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QByteArray NetworkTestServer::caPem() const
{
    // Read anew on each call from the state folder shared with the server; empty while the file
    // cannot be opened.
    QFile file(m_state.path() + QStringLiteral("/ca.pem"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSslCertificate NetworkTestServer::caCertificate() const
{
    return QSslCertificate(caPem(), QSsl::Pem);
}

QByteArray NetworkTestServer::control(const QString &path, const QByteArray &body, int *status)
{
    QNetworkAccessManager manager;
    // The server is on this machine or a test address, so a proxy set for the application must not
    // take the request.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(origin() + path));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the default authorities for the request, so the connection succeeds only with
    // a certificate that the server's own authority vouches for.
    configuration.setCaCertificates({caCertificate()});
    request.setSslConfiguration(configuration);
    request.setRawHeader("X-Zemvo-Test-Control", m_token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Whichever comes first ends the loop, the reply or 10 s, so a silent server cannot hang the
    // test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Without a response the attribute is unset and the status becomes 0, which callers that
    // compare with 200 take as a failure.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

int NetworkTestServer::switchboardAll(const QList<QJsonObject> &commands)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(origin() + QStringLiteral("/_control/switchboard")));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({caCertificate()});
    request.setSslConfiguration(configuration);
    request.setRawHeader("X-Zemvo-Test-Control", m_token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A bounded number in flight: the access manager's queue picks each next
    // request by a walk over all queued, which a backlog of 100,000 makes
    // quadratic.
    constexpr int inFlight = 64;
    // pending counts the requests under way, taken those answered with 200, and next is the index
    // of the first command not yet sent.
    int pending = 0;
    int taken = 0;
    int next = 0;
    // The loop is also the context of the connections below and is destroyed before the manager,
    // so replies still open after a timeout cannot call back into locals that are gone.
    QEventLoop loop;
    // Sends one command, and its finished handler sends the next, which keeps the number in flight
    // level. With 100 commands 64 go out at first, the next 36 finished replies each send one
    // more, and the last of all ends the loop.
    std::function<void()> post = [&]() {
        QNetworkReply *reply = manager.post(request, QJsonDocument(commands.at(next++)).toJson(QJsonDocument::Compact));
        ++pending;
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply]() {
            taken += reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 ? 1 : 0;
            reply->deleteLater();
            --pending;
            // An empty queue is not yet the end, since up to 63 other replies can still be open;
            // the loop quits only when the last of them is in.
            if (next < commands.size())
                post();
            else if (pending == 0)
                loop.quit();
        });
    };
    while (next < commands.size() && pending < inFlight)
        post();
    // With no commands nothing was posted and no handler would end the loop, so it is not entered.
    if (pending > 0) {
        QTimer::singleShot(600000, &loop, &QEventLoop::quit); // bounded
        loop.exec();
    }
    // After a timeout this is the count so far, so a caller compares it with the number of
    // commands.
    return taken;
}

bool NetworkTestServer::script(const QJsonObject &entry)
{
    int status = 0;
    control(QStringLiteral("/_control/script"), QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

int NetworkTestServer::release(const QString &path, int count)
{
    QJsonObject entry{{"path", path}};
    // A negative count leaves the member out of the request, while 0 is sent as a real count.
    if (count >= 0)
        entry.insert("count", count);
    const QByteArray answer =
        control(QStringLiteral("/_control/release"), QJsonDocument(entry).toJson(QJsonDocument::Compact));
    // An answer without a number, such as the empty one after a timeout, gives -1, which differs
    // from 0 released.
    return QJsonDocument::fromJson(answer).object().value("released").toInt(-1);
}

QJsonArray NetworkTestServer::userInfo(const QJsonArray &targets)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"targets", targets}}).toJson(QJsonDocument::Compact);
    // The status is not looked at here: an answer that is not a JSON array comes back as an empty
    // array.
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/userInfo"), body)).array();
}

bool NetworkTestServer::setLegacySeed(const QString &serverIdHash, const QByteArray &seed)
{
    int status = 0;
    // JSON has no raw bytes, so the seed travels as base64.
    const QJsonObject entry{{"user", serverIdHash}, {"seed", QString::fromLatin1(seed.toBase64())}};
    control(QStringLiteral("/_control/legacySeed"), QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::setLoginReceiptMembers(const QString &serverIdHash, const QJsonObject &members)
{
    int status = 0;
    const QJsonObject entry{{"user", serverIdHash}, {"members", members}};
    control(QStringLiteral("/_control/loginReceipt"), QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::requireTakeoverCode(const QString &serverIdHash, const QString &code)
{
    int status = 0;
    const QJsonObject entry{{"user", serverIdHash}, {"code", code}};
    control(QStringLiteral("/_control/takeover"), QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::setBotDirectory(const QJsonArray &bots)
{
    int status = 0;
    control(QStringLiteral("/_control/botDirectory"),
            QJsonDocument(QJsonObject{{"bots", bots}}).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

QJsonObject NetworkTestServer::switchboard(const QJsonObject &command)
{
    int status = 0;
    const QByteArray answer =
        control(QStringLiteral("/_control/switchboard"), QJsonDocument(command).toJson(QJsonDocument::Compact), &status);
    // A refusal and an accepted command with an empty answer both come back as an empty object.
    return status == 200 ? QJsonDocument::fromJson(answer).object() : QJsonObject();
}

QJsonObject NetworkTestServer::deviceLink(const QJsonObject &command)
{
    int status = 0;
    const QByteArray answer =
        control(QStringLiteral("/_control/deviceLink"), QJsonDocument(command).toJson(QJsonDocument::Compact), &status);
    return status == 200 ? QJsonDocument::fromJson(answer).object() : QJsonObject();
}

bool NetworkTestServer::installServerKey() const
{
    CFStringRef key = coretest::cfString(m_serverKey.toStdString());
    // The array retains the key, so the array and the key each need their own release below.
    CFArrayRef keys = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&key), 1, &kCFTypeArrayCallBacks);
    const bool installed = zemvoCryptoSetServerKeys(keys) == 1;
    CFRelease(keys);
    CFRelease(key);
    return installed;
}

bool NetworkTestServer::reset()
{
    int status = 0;
    control(QStringLiteral("/_control/reset"), QByteArray(), &status);
    return status == 200;
}

QJsonArray NetworkTestServer::takeKeys(const QString &serverIdHash, const QString &appId, int count)
{
    const QJsonObject request{{"user", serverIdHash}, {"app", appId}, {"count", count}};
    // Each lookup on an absent value gives an empty one, so a failed request ends as an empty
    // array without a check in between.
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/takeKeys"),
                                           QJsonDocument(request).toJson(QJsonDocument::Compact)))
        .object()
        .value("keys")
        .toArray();
}

QJsonObject NetworkTestServer::mailbox(const QString &appId, const QJsonArray &ack)
{
    // The acknowledged entries go in the same request that fetches the mailbox; an empty array
    // acknowledges nothing.
    const QJsonObject request{{"app", appId}, {"ack", ack}};
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/mailbox"),
                                           QJsonDocument(request).toJson(QJsonDocument::Compact)))
        .object();
}

bool NetworkTestServer::declareDevice(const QString &appId, const QString &ownerServerIdHash)
{
    int status = 0;
    const QJsonObject device{{"app", appId}, {"owner", ownerServerIdHash}};
    control(QStringLiteral("/_control/device"), QJsonDocument(device).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::provision(const QString &serverIdHash, const QString &transaction)
{
    int status = 0;
    const QJsonObject entry{{"user", serverIdHash}, {"transaction", transaction}};
    control(QStringLiteral("/_control/provision"), QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::handOutRegistrationToken(const QJsonObject &token)
{
    int status = 0;
    control(QStringLiteral("/_control/enterpriseConfig"), QJsonDocument(token).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

QByteArray NetworkTestServer::sealBootstrapFile(const QJsonObject &document, const QString &passphrase)
{
    int status = 0;
    const QJsonObject body{{"document", document}, {"passphrase", passphrase}};
    const QByteArray sealed =
        control(QStringLiteral("/_control/bootstrapFile"), QJsonDocument(body).toJson(QJsonDocument::Compact), &status);
    // The answer is base64 text and not JSON. It is decoded only after status 200, so an error
    // text is never taken for a sealed file.
    return status == 200 ? QByteArray::fromBase64(sealed) : QByteArray();
}

QJsonArray NetworkTestServer::enterpriseConfigRequests()
{
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/enterpriseConfigRequests"), QByteArray())).array();
}

bool NetworkTestServer::configureSingleSignOn(const QJsonObject &company)
{
    int status = 0;
    control(QStringLiteral("/_control/sso"), QJsonDocument(company).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool NetworkTestServer::storeVerificationData(const QString &serverIdHash, const QByteArray &key,
                                              const QByteArray &video)
{
    int status = 0;
    const QJsonObject entry{{"user", serverIdHash},
                            {"key", QString::fromLatin1(key.toBase64())},
                            {"data", QString::fromLatin1(video.toBase64())}};
    const QByteArray answer = control(QStringLiteral("/_control/verificationData"),
                                      QJsonDocument(entry).toJson(QJsonDocument::Compact), &status);
    // Status 200 alone is not enough: an answer of {"stored": 0} means that nothing was kept and
    // gives false.
    return status == 200 && QJsonDocument::fromJson(answer).object().value("stored").toInt() > 0;
}

QJsonArray NetworkTestServer::requests()
{
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/requests"), QByteArray())).array();
}

QJsonArray NetworkTestServer::userStatusRequests()
{
    const QByteArray answer = control(QStringLiteral("/_control/userStatus"), QByteArray());
    // Here the list sits in the member "requests" of an object, unlike the bare array that
    // requests() reads.
    return QJsonDocument::fromJson(answer).object().value("requests").toArray();
}

QJsonObject NetworkTestServer::signUpMail()
{
    return QJsonDocument::fromJson(control(QStringLiteral("/_control/signUpMail"), "{}")).object();
}

QJsonArray NetworkTestServer::externalIds(const QString &serverIdHash)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"serverIdHash", serverIdHash}}).toJson(QJsonDocument::Compact);
    const QByteArray answer = control(QStringLiteral("/_control/externalIds"), body);
    return QJsonDocument::fromJson(answer).object().value("ids").toArray();
}

QByteArray NetworkTestServer::openSession(const QByteArray &handshake)
{
    int status = 0;
    // The handshake goes out as raw bytes and the answer comes back the same way, for the core to
    // open.
    const QByteArray answer = control(QStringLiteral("/_control/session"), handshake, &status);
    return status == 200 ? answer : QByteArray();
}

ClientSession::ClientSession(NetworkTestServer &server, bool useActive)
{
    using namespace coretest;
    Releaser r;
    int32_t status = 0;
    ZemvoSessionRef session = getActiveSession();
    // Without useActive a fresh sign-in takes the place of the active session, and the destructor
    // clears it again. With useActive the session is only borrowed.
    if (!useActive) {
        session = signInGeneratedAccount();
        m_ownsSession = true;
    }
    if (!session)
        return;
    ZemvoContextRef context = activeSessionGetActiveContext(session, &status);
    m_userIdHash = cfText(r(zemvoContextGetUserHash(context)));
    m_appId = cfText(r(zemvoContextGetAppID(context)));
    // The key from this server's ready line goes into the core before the handshake below begins.
    server.installServerKey();
    // The 16 bytes of a random UUID give 32 hex characters without dashes, so each ClientSession
    // has a token of its own.
    m_authToken = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
    const QByteArray json = QJsonDocument(QJsonObject{{"op", "testSession"},
                                                      {"user", m_userIdHash},
                                                      {"app", m_appId},
                                                      {"authToken", m_authToken}})
                                .toJson(QJsonDocument::Compact);
    // The handshake has three steps that must keep this order: the core wraps the JSON, the server
    // answers the envelope, and the core opens that answer to get the values that start the
    // session.
    CFDataRef envelope = r(activeSessionBeginServerHandshake(session, r(cfData(json.toStdString())), &status));
    const ByteVector envelopeBytes = bytes(envelope);
    const QByteArray answer = server.openSession(
        QByteArray(reinterpret_cast<const char *>(envelopeBytes.data()), int(envelopeBytes.size())));
    CFDataRef replyJson = r(activeSessionOpenServerReply(
        session, r(cfData(ByteVector(answer.begin(), answer.end()))), &status));
    const ByteVector plain = bytes(replyJson);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(plain.data()),
                                                                 int(plain.size()))).object();
    status = activeSessionStartServerSession(session, r(cfString(reply.value("sid").toString().toStdString())),
                                             r(cfString(reply.value("snonce").toString().toStdString())),
                                             r(cfString(reply.value("sepk").toString().toStdString())));
    // Each step overwrites status, so m_open tells whether the last one, starting the server
    // session, returned 1.
    m_open = status == 1;
}

ClientSession::~ClientSession()
{
    // A borrowed session stays active for whoever signed it in.
    if (m_ownsSession)
        setActiveSession(nullptr);
}

} // namespace nettest
