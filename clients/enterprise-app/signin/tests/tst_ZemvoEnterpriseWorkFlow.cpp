// Configuring the installation for an organisation's deployment through the
// application controller's own enterprise flow, against the test server's
// configuration service over TLS: a typed token that asks for its password,
// a bootstrap file that moves the installation to the deployment's server,
// the refusals, each with its text and nothing stored; the server
// reachability check over the controller's server model; and the web
// profile forgotten by the log-outs that end a sign-on.
#include "zemvoMain.h"

#include "NetworkConnectionMonitor.h"
#include "RuntimeWithTestServer.h"
#include "ServerModel.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "ZemvoLoginMode.h"

#include "ZemvoRuntime.h"
#include "ZemvoSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSslCertificate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoRuntime;

namespace {
char g_program[] = "zemvo-desktop";
constexpr int kWait = 30000;
} // namespace

class TestZemvoEnterpriseWorkFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedTokenAsksForItsPassword();
    void refusalsStoreNothing_data();
    void refusalsStoreNothing();
    void reachabilityFollowsTheHeartbeat();
    void signOnEndingLogoutsForgetTheWebProfile_data();
    void signOnEndingLogoutsForgetTheWebProfile();
    // Last: it moves the installation to another host name.
    void bootstrapFileMovesToTheDeploymentsServer();

private:
    QString serverHost() const { return m_server->origin().mid(int(qstrlen("https://"))); }
    QString caText() const { return QString::fromLatin1(m_server->caPem()); }
    QString writeFile(const QString &name, const QByteArray &bytes);
    int configRequests() { return m_server->enterpriseConfigRequests().size(); }
    int heartbeatRequests()
    {
        int count = 0;
        for (const QJsonValue &request : m_server->requests())
            count += request.toObject().value("target").toString() == QLatin1String("/heartbeat.php");
        return count;
    }

    QTemporaryDir m_root;
    std::unique_ptr<nettest::NetworkTestServer> m_server;
    zemvoMain *m_main = nullptr;
    ZemvoEnterpriseWorkFlow *m_flow = nullptr;
};

void TestZemvoEnterpriseWorkFlow::initTestCase()
{
    QVERIFY(m_root.isValid());
    nettest::useLocalDeviceSecret(m_root.filePath("secrets"));
    m_server = std::make_unique<nettest::NetworkTestServer>(nettest::defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    QVERIFY(nettest::startRuntimeWithServer(*m_server, g_program, m_root.filePath("data")));
    m_main = zemvoMain::instance();
    QVERIFY(m_main);
    m_flow = m_main->enterpriseWorkFlow();
    QVERIFY(m_flow);
    const QJsonObject deployment{{"servers", QJsonArray{serverHost()}}, {"certificates", QJsonArray{caText()}}};
    QVERIFY(m_server->handOutRegistrationToken({{"token", "acme-7"}, {"password", "pass-7"}, {"config", deployment}}));
    QVERIFY(m_server->handOutRegistrationToken({{"token", "acme-old"}, {"expired", true}, {"config", deployment}}));
    QVERIFY(m_server->handOutRegistrationToken(
        {{"token", "acme-empty"}, {"config", QJsonObject{{"servers", QJsonArray{serverHost()}}}}}));
    // The same server under another name: the installation moves to it.
    const QString otherName = QStringLiteral("localhost:%1").arg(m_server->port());
    QVERIFY(m_server->handOutRegistrationToken(
        {{"token", "acme-file"}, {"config", QJsonObject{{"servers", QJsonArray{otherName}},
                                                        {"certificates", QJsonArray{caText()}}}}}));
}

void TestZemvoEnterpriseWorkFlow::cleanupTestCase()
{
    delete m_main;
    ZemvoRuntime::shutdown();
    m_server.reset();
}

QString TestZemvoEnterpriseWorkFlow::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(m_root.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

// The installation's own deployment answers a typed token; the token's
// password is asked for, a wrong one asked for again with its count, and
// the right one applies the servers and certificates before the sign-in
// screen follows.
void TestZemvoEnterpriseWorkFlow::typedTokenAsksForItsPassword()
{
    QSignalSpy password(m_flow, &ZemvoEnterpriseWorkFlow::signalShowPasswordScreen);
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_flow->slotGetEnterpriseConfig(QStringLiteral(" acme-7 "));
    QVERIFY(m_flow->isBusy());
    QVERIFY(password.wait(kWait));
    QCOMPARE(password.last().at(0).toInt(), 0);
    m_flow->slotSubmitConfigPassword(QStringLiteral("guess"));
    QVERIFY(password.wait(kWait));
    QCOMPARE(password.last().at(0).toInt(), 1);
    QVERIFY(ZemvoSettings::getServers(*m_main->serverListStore()).isEmpty());
    m_flow->slotSubmitConfigPassword(QStringLiteral("pass-7"));
    QVERIFY(registration.wait(kWait));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(ZemvoSettings::getServers(*m_main->serverListStore()), QStringList{m_server->origin()});
    const auto pins = [](const QStringList &texts) { return QSslCertificate::fromData(texts.join('\n').toLatin1()); };
    QCOMPARE(pins(ZemvoSettings::getCerts(*m_main->serverListStore())), QList<QSslCertificate>{m_server->caCertificate()});
    QCOMPARE(pins(ZemvoSettings::getCerts(*m_main->bootstrapStore())), QList<QSslCertificate>{m_server->caCertificate()});
    QVERIFY(m_main->serverModel()->hasServer(QStringLiteral("127.0.0.1")));
    QVERIFY(!m_flow->isBusy());
}

void TestZemvoEnterpriseWorkFlow::refusalsStoreNothing_data()
{
    QTest::addColumn<QByteArray>("bootstrap"); // empty: the token is typed
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("text");
    QTest::newRow("expired token") << QByteArray() << "acme-old" << true << "Registration Token has expired.";
    QTest::newRow("unknown token") << QByteArray() << "acme-none" << true << "Invalid/Missing Registration Token.";
    QTest::newRow("no certificates") << QByteArray() << "acme-empty" << true
                                     << "The configuration names no servers or certificates.";
    QTest::newRow("not JSON") << QByteArray("serviceHost=x") << "" << false << "The configuration file is not valid.";
    QTest::newRow("host with a user part")
        << QByteArray(R"({"serviceHost": "evil.example@127.0.0.1", "token": "acme-file"})") << "" << false
        << "The configuration file is not valid.";
    QTest::newRow("host with a path")
        << QByteArray(R"({"serviceHost": "127.0.0.1/steal?", "token": "acme-file"})") << "" << false
        << "The configuration file is not valid.";
    QTest::newRow("malformed pin")
        << QByteArray(R"({"serviceHost": "127.0.0.1", "token": "acme-file", "certificates": ["no pem"]})") << ""
        << false << "The configuration's certificates are not valid.";
}

void TestZemvoEnterpriseWorkFlow::refusalsStoreNothing()
{
    QFETCH(QByteArray, bootstrap);
    QFETCH(QString, token);
    QFETCH(bool, sent);
    QFETCH(QString, text);
    const QStringList serversBefore = ZemvoSettings::getServers(*m_main->serverListStore());
    const int before = configRequests();
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    if (bootstrap.isEmpty())
        m_flow->slotGetEnterpriseConfig(token);
    else
        m_flow->slotLoadBootStrapFile(writeFile(QStringLiteral("bad.json"), bootstrap), QString());
    QVERIFY(errors.count() == 1 || errors.wait(kWait));
    QCOMPARE(errors.first().at(0).toString(), text);
    QCOMPARE(configRequests(), before + (sent ? 1 : 0));
    QCOMPARE(ZemvoSettings::getServers(*m_main->serverListStore()), serversBefore);
    QCOMPARE(registration.count(), 0);
    QVERIFY(!m_flow->isBusy());
}

// The check probes the current server once a second; two failed heartbeats
// in a row make it unreachable, the next answer reachable again.
void TestZemvoEnterpriseWorkFlow::reachabilityFollowsTheHeartbeat()
{
    NetworkConnectionMonitor monitor(m_main->serverModel());
    monitor.setup();
    monitor.setOnlineProbe([] { return true; });
    QSignalSpy changes(&monitor, &NetworkConnectionMonitor::serverReachableChanged);
    QVERIFY(m_server->script(QJsonObject{{"path", "/heartbeat.php"}, {"httpStatus", 503}, {"times", 2}}));
    monitor.startChecking();
    QVERIFY(monitor.isRunning());
    QVERIFY(changes.wait(kWait));
    QVERIFY(!monitor.isServerReachable());
    QVERIFY(changes.wait(kWait));
    QVERIFY(monitor.isServerReachable());
    QCOMPARE(monitor.failures(), 0);

    // While a session shows the check rests; given proxy credentials then,
    // it probes once. Back on the sign-in screens it probes at once and
    // every second again.
    monitor.setSessionActive(true);
    QVERIFY(!monitor.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    int heartbeats = heartbeatRequests();
    monitor.startChecking();
    QVERIFY(!monitor.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    QCOMPARE(heartbeatRequests(), heartbeats + 1);
    monitor.setSessionActive(false);
    QVERIFY(monitor.isRunning());
    QVERIFY(monitor.isChecking());

    // An offline network is not probed: the check is skipped at once.
    monitor.setOnlineProbe([] { return false; });
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    heartbeats = heartbeatRequests();
    monitor.networkConnectionCheck();
    QVERIFY(!monitor.isChecking());
    QCOMPARE(heartbeatRequests(), heartbeats);
    QVERIFY(monitor.isServerReachable());
}

void TestZemvoEnterpriseWorkFlow::signOnEndingLogoutsForgetTheWebProfile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("signed out") << int(ZemvoLoginMode::LOGIN_NATIVE) << false;
    QTest::newRow("sign-on expired") << int(ZemvoLoginMode::LOGIN_SSO_EXPIRED) << true;
    QTest::newRow("tokens do not match") << int(ZemvoLoginMode::LOGIN_AUTH_TOKEN_MISMATCH) << true;
}

void TestZemvoEnterpriseWorkFlow::signOnEndingLogoutsForgetTheWebProfile()
{
    QFETCH(int, mode);
    QFETCH(bool, forgotten);
    const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/QtWebEngine/Default");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                          + QStringLiteral("/QtWebEngine/Default");
    const QStringList kept{profile + "/Cookies", profile + "/Local Storage/leveldb/000003.log", cache + "/Cache/index"};
    for (const QString &path : kept) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("session=provider-cookie");
    }
    // Not the web engine's: it stays whatever the mode.
    const QString other = profile + "/Preferences";
    QFile preferences(other);
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.close();
    m_main->completeLogout(false, ZemvoLoginMode::Mode(mode), QString());
    for (const QString &path : kept)
        QCOMPARE(QFile::exists(path), !forgotten);
    QVERIFY(QFile::exists(other));
}

// A bootstrap file names the configuration service and its pin; the
// configuration's server (another name of the test server) becomes the
// current one.
void TestZemvoEnterpriseWorkFlow::bootstrapFileMovesToTheDeploymentsServer()
{
    const QJsonObject file{{"serviceHost", serverHost()}, {"token", "acme-file"}, {"certificates", QJsonArray{caText()}}};
    const QString path = writeFile(QStringLiteral("bootstrap.json"), QJsonDocument(file).toJson());
    QVERIFY(!path.isEmpty());
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    m_flow->slotLoadBootStrapFile(path, QString());
    QVERIFY(registration.wait(kWait));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(ServerModel::getCurrentHost(), QStringLiteral("localhost"));
    QCOMPARE(ZemvoSettings::getServers(*m_main->serverListStore()),
             QStringList{QStringLiteral("https://localhost:%1").arg(m_server->port())});
}

QTEST_GUILESS_MAIN(TestZemvoEnterpriseWorkFlow)
#include "tst_ZemvoEnterpriseWorkFlow.moc"
