// Configuring the installation for an organisation's deployment through the
// application controller's own enterprise flow, against the test server's
// configuration service over TLS: a typed token that asks for its password,
// a bootstrap file that moves the installation to the deployment's server,
// the refusals, each with its text and nothing stored (a sealed on-premises
// bootstrap file's among them); the server
// reachability check over the controller's server model; and the web
// profile forgotten by the log-outs that end a sign-on.
#include "zemvoMain.h"

#include "NetworkConnectionMonitor.h"
#include "RuntimeWithTestServer.h"
#include "ServerModel.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "ZemvoLoginMode.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSettings.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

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
#include <QUrl>

using ZemvoCore::ZemvoRuntime;

namespace {
char g_program[] = "zemvo-desktop";
// Milliseconds, the upper limit of each single wait. A wait ends as soon as its signal comes, so
// only a failing test takes the full 30 seconds.
constexpr int kWait = 30000;
} // namespace

// Qt Test runs the private slots in the order declared here, and they share one server, one
// controller and one installation. State carries over: the typed-token test needs an empty server
// list and fills it, and the refusal tests then check that this list stays put. Keep the order
// when adding a test, or restore what the new test changes.
class TestZemvoEnterpriseWorkFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedTokenAsksForItsPassword();
    void refusalsStoreNothing_data();
    void refusalsStoreNothing();
    void sealedBootstrapRefusalsStoreNothing_data();
    void sealedBootstrapRefusalsStoreNothing();
    void reachabilityFollowsTheHeartbeat();
    void signOnEndingLogoutsForgetTheWebProfile_data();
    void signOnEndingLogoutsForgetTheWebProfile();
    // Last: it moves the installation to another host name.
    void bootstrapFileMovesToTheDeploymentsServer();

private:
    QString serverHost() const { return m_server->origin().mid(int(qstrlen("https://"))); }
    QString caText() const { return QString::fromLatin1(m_server->caPem()); }
    QString writeFile(const QString &name, const QByteArray &bytes);
    static QByteArray sealed(const QJsonObject &document, const QString &passphrase);
    int configRequests() { return m_server->enterpriseConfigRequests().size(); }
    int heartbeatRequests()
    {
        // The target must equal the path exactly; a heartbeat carrying a query would not be
        // counted.
        int count = 0;
        for (const QJsonValue &request : m_server->requests())
            count += request.toObject().value("target").toString() == QLatin1String("/heartbeat.php");
        return count;
    }

    // Declared before the server, so it is destroyed after it; the folder and all files written
    // into it are removed at that point.
    QTemporaryDir m_root;
    std::unique_ptr<nettest::NetworkTestServer> m_server;
    // Taken from zemvoMain::instance() but deleted by cleanupTestCase(). The flow below is
    // obtained from it and is not deleted separately here, so neither pointer may be used after
    // that.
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
    // Names the server the runtime was started with, and its authority, so applying this
    // configuration keeps the installation on the same server.
    const QJsonObject deployment{{"servers", QJsonArray{serverHost()}}, {"certificates", QJsonArray{caText()}}};
    QVERIFY(m_server->handOutRegistrationToken({{"token", "acme-7"}, {"password", "pass-7"}, {"config", deployment}}));
    // Carries the same complete configuration as the good token, so expiry is the only reason left
    // to refuse it.
    QVERIFY(m_server->handOutRegistrationToken({{"token", "acme-old"}, {"expired", true}, {"config", deployment}}));
    // Has a server but no certificates; one missing half is enough for the refusal.
    QVERIFY(m_server->handOutRegistrationToken(
        {{"token", "acme-empty"}, {"config", QJsonObject{{"servers", QJsonArray{serverHost()}}}}}));
    // The same server under another name: the installation moves to it.
    const QString otherName = QStringLiteral("localhost:%1").arg(m_server->port());
    // Has no password, so the bootstrap file test reaches the sign-in screen without a password
    // question in between.
    QVERIFY(m_server->handOutRegistrationToken(
        {{"token", "acme-file"}, {"config", QJsonObject{{"servers", QJsonArray{otherName}},
                                                        {"certificates", QJsonArray{caText()}}}}}));
}

void TestZemvoEnterpriseWorkFlow::cleanupTestCase()
{
    // The controller goes before the runtime, and the server last, so the server is still there
    // while the other two shut down.
    delete m_main;
    ZemvoRuntime::shutdown();
    m_server.reset();
}

QString TestZemvoEnterpriseWorkFlow::writeFile(const QString &name, const QByteArray &bytes)
{
    // Opening for writing empties an existing file, so the rows of a table can reuse one name. A
    // failed open or a short write gives an empty path.
    QFile file(m_root.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    // The file object is destroyed on return, which flushes and closes it, so the caller's path
    // leads to the complete contents.
    return file.fileName();
}

// A bootstrap file as the administrator's tools seal it.
QByteArray TestZemvoEnterpriseWorkFlow::sealed(const QJsonObject &document, const QString &passphrase)
{
    // This reference and the passphrase's are held until the sealing call has used them, then
    // released below.
    CFDataRef plain = cfDataFromByteArray(QJsonDocument(document).toJson(QJsonDocument::Compact));
    CFStringRef pass = cfStringFromQString(passphrase);
    int32_t status = 0;
    const QByteArray file = byteArrayFromCFData(zemvoProtectWithPassphrase(plain, pass, 1, &status), true);
    CFRelease(plain);
    CFRelease(pass);
    return file;
}

// The installation's own deployment answers a typed token; the token's
// password is asked for, a wrong one asked for again with its count, and
// the right one applies the servers and certificates before the sign-in
// screen follows.
void TestZemvoEnterpriseWorkFlow::typedTokenAsksForItsPassword()
{
    // The spies are set up before the first slot call, so no signal can slip past them, and the
    // error spy covers the whole exchange up to its check for zero.
    QSignalSpy password(m_flow, &ZemvoEnterpriseWorkFlow::signalShowPasswordScreen);
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    // The blanks are deliberate: the server handed out "acme-7", so the password question comes
    // only if they are dropped on the way.
    m_flow->slotGetEnterpriseConfig(QStringLiteral(" acme-7 "));
    QVERIFY(m_flow->isBusy());
    // wait() counts only signals emitted after it is called. This works because the answer has to
    // come over the network, through the event loop, and not inside the slot.
    QVERIFY(password.wait(kWait));
    // The argument is the number of wrong passwords so far: 0 at the first question, 1 after
    // "guess".
    QCOMPARE(password.last().at(0).toInt(), 0);
    m_flow->slotSubmitConfigPassword(QStringLiteral("guess"));
    QVERIFY(password.wait(kWait));
    QCOMPARE(password.last().at(0).toInt(), 1);
    // Still empty although the token was accepted: nothing may be stored before the password is
    // right. The check also relies on no earlier test having stored a server.
    QVERIFY(ZemvoSettings::getServers(*m_main->serverListStore()).isEmpty());
    m_flow->slotSubmitConfigPassword(QStringLiteral("pass-7"));
    QVERIFY(registration.wait(kWait));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(ZemvoSettings::getServers(*m_main->serverListStore()), QStringList{m_server->origin()});
    // Compares parsed certificates instead of text, so a difference in line breaks of the PEM form
    // does not fail the test. Joining first lets one call read several stored entries.
    const auto pins = [](const QStringList &texts) { return QSslCertificate::fromData(texts.join('\n').toLatin1()); };
    QCOMPARE(pins(ZemvoSettings::getCerts(*m_main->serverListStore())), QList<QSslCertificate>{m_server->caCertificate()});
    QCOMPARE(pins(ZemvoSettings::getCerts(*m_main->bootstrapStore())), QList<QSslCertificate>{m_server->caCertificate()});
    // Looked up by host name alone, without the port that the stored entry carries.
    QVERIFY(m_main->serverModel()->hasServer(QStringLiteral("127.0.0.1")));
    QVERIFY(!m_flow->isBusy());
}

void TestZemvoEnterpriseWorkFlow::refusalsStoreNothing_data()
{
    QTest::addColumn<QByteArray>("bootstrap"); // empty: the token is typed
    QTest::addColumn<QString>("token");
    // Whether the configuration service is asked at all. Typed tokens have to reach it; the faulty
    // files must be refused before any request leaves.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("text");
    QTest::newRow("expired token") << QByteArray() << "acme-old" << true << "Registration Token has expired.";
    QTest::newRow("unknown token") << QByteArray() << "acme-none" << true << "Invalid/Missing Registration Token.";
    QTest::newRow("no certificates") << QByteArray() << "acme-empty" << true
                                     << "The configuration names no servers or certificates.";
    // Not JSON: taken for a sealed file, which needs its password.
    QTest::newRow("not JSON") << QByteArray("serviceHost=x") << "" << false
                              << "This bootstrap file is protected. Enter the password your administrator gave you "
                                 "with it.";
    // In a URL, the part before "@" is user information, so this text shows one host name while
    // the connection would go to another.
    QTest::newRow("host with a user part")
        << QByteArray(R"({"serviceHost": "evil.example@127.0.0.1", "token": "acme-file"})") << "" << false
        << "The configuration file is not valid.";
    // With "/" and "?" in the host, whatever is appended to it would land in the query instead of
    // forming the path.
    QTest::newRow("host with a path")
        << QByteArray(R"({"serviceHost": "127.0.0.1/steal?", "token": "acme-file"})") << "" << false
        << "The configuration file is not valid.";
    // Host and token are acceptable here, so the refusal can only come from the certificate.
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
    // Compared with the earlier list and not with an empty one, because the typed-token test has
    // already stored a server.
    const QStringList serversBefore = ZemvoSettings::getServers(*m_main->serverListStore());
    const int before = configRequests();
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    if (bootstrap.isEmpty())
        m_flow->slotGetEnterpriseConfig(token);
    else
        m_flow->slotLoadBootStrapFile(writeFile(QStringLiteral("bad.json"), bootstrap), QString());
    // A refusal made inside the slot has already been signalled by now, and wait() alone would
    // miss it and time out. The count is therefore looked at first, and only an answer from the
    // server is waited for.
    QVERIFY(errors.count() == 1 || errors.wait(kWait));
    QCOMPARE(errors.first().at(0).toString(), text);
    // With 3 requests before, a sent row must end at exactly 4 and an unsent one at 3, so a silent
    // retry would fail as well.
    QCOMPARE(configRequests(), before + (sent ? 1 : 0));
    QCOMPARE(ZemvoSettings::getServers(*m_main->serverListStore()), serversBefore);
    QCOMPARE(registration.count(), 0);
    QVERIFY(!m_flow->isBusy());
}

// A sealed on-premises bootstrap file is outside input: a file the
// password does not open, or whose document would send the installation
// elsewhere, pin nothing or bring a compliance bot, is refused with its text;
// the network stays as it was.
void TestZemvoEnterpriseWorkFlow::sealedBootstrapRefusalsStoreNothing_data()
{
    // The valid document from which the rows start. Each row changes one thing in the document,
    // the password or the sealed bytes, so its text can be tied to that one fault.
    const QJsonObject good{{"serviceHost", serverHost()}, {"serviceSSLKeys", QJsonArray{caText()}},
                           {"regToken", "net-1"}, {"isCertificatePinning", true}};
    // Works on a copy. insert() replaces a key that exists, such as "regToken", and adds one that
    // does not, such as "compliance".
    const auto with = [good](const char *key, const QJsonValue &value) {
        QJsonObject document = good;
        document.insert(QLatin1String(key), value);
        return document;
    };
    // Built separately because the helper above can set a key but not take one away. Pinning stays
    // true, which is what makes the missing certificates an error.
    QJsonObject unpinned = good;
    unpinned.remove(QStringLiteral("serviceSSLKeys"));
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<QString>("text");
    const QString unopened = "The bootstrap file cannot be opened: the password is wrong or the file is damaged.";
    const QString invalid = "The bootstrap file is not valid.";
    QTest::newRow("no password") << good << "" << false
                                 << "This bootstrap file is protected. Enter the password your administrator gave you "
                                    "with it.";
    QTest::newRow("wrong password") << good << "guess" << false << unopened;
    // The password is right, so only the changed byte can cause the refusal. The text is the same
    // as for a wrong password.
    QTest::newRow("tampered") << good << "seal-1" << true << unopened;
    QTest::newRow("host with a user part") << with("serviceHost", "evil.example@127.0.0.1") << "seal-1" << false
                                           << invalid;
    QTest::newRow("host with a path") << with("serviceHost", "127.0.0.1/steal?") << "seal-1" << false << invalid;
    QTest::newRow("no token") << with("regToken", "") << "seal-1" << false << invalid;
    // A text where a boolean belongs is refused, not read as true.
    QTest::newRow("pinning as a text") << with("isCertificatePinning", "yes") << "seal-1" << false << invalid;
    QTest::newRow("malformed pin") << with("serviceSSLKeys", QJsonArray{"no pem"}) << "seal-1" << false
                                   << "The bootstrap file's certificates are not valid.";
    QTest::newRow("pinned to nothing") << unpinned << "seal-1" << false
                                       << "The bootstrap file pins its server but names no certificate.";
    QTest::newRow("compliance bot")
        << with("compliance", QJsonObject{{"botName", "b"}, {"pubKey", "k"}, {"botUname", "u"}}) << "seal-1" << false
        << "The bootstrap file configures a compliance service, which this program does not support.";
}

void TestZemvoEnterpriseWorkFlow::sealedBootstrapRefusalsStoreNothing()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, password);
    QFETCH(bool, tampered);
    QFETCH(QString, text);
    // Always sealed with "seal-1"; the row's password is the one entered, so a row opens the file
    // only by giving the same word.
    QByteArray file = sealed(document, QStringLiteral("seal-1"));
    // Must come before the tampering, which would index position -1 in an empty array. The change
    // flips the lowest bit of the last byte, so the content differs while the length stays the
    // same.
    QVERIFY(!file.isEmpty());
    if (tampered)
        file[file.size() - 1] = char(file.at(file.size() - 1) ^ 1);
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    const QString baseBefore = ZemvoAppContext::baseURL();
    QSignalSpy errors(m_main, &zemvoMain::signalError);
    QSignalSpy registration(m_flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen);
    // Given as a file URL, while the other tests pass a plain path, so both forms of the argument
    // are covered.
    m_flow->slotLoadBootStrapFile(QUrl::fromLocalFile(writeFile(QStringLiteral("acme.bootstrap"), file)).toString(),
                                  password);
    QVERIFY(errors.count() == 1 || errors.wait(kWait));
    // The line above can also be satisfied by wait(), which does not limit the number of errors;
    // this one requires a single message.
    QCOMPARE(errors.count(), 1);
    QVERIFY(!m_flow->isBusy());
    QCOMPARE(errors.first().at(0).toString(), text);
    QCOMPARE(registration.count(), 0);
    // These are absolute checks, not comparisons with an earlier state, so they hold only while no
    // test before them has taken the installation on-premises.
    QVERIFY(!environment->isOnPrem());
    QVERIFY(environment->networkToken().isEmpty());
    QCOMPARE(ZemvoAppContext::baseURL(), baseBefore);
    // The token must be missing from both stores as well as from the running environment, or it
    // could come back at a later start.
    QVERIFY(!m_main->bootstrapStore()->contains(QStringLiteral("networkToken")));
    QVERIFY(!m_main->defaultBootstrapStore()->contains(QStringLiteral("networkToken")));
}

// The check probes the current server once a second; two failed heartbeats
// in a row make it unreachable, the next answer reachable again.
void TestZemvoEnterpriseWorkFlow::reachabilityFollowsTheHeartbeat()
{
    // A monitor of the test's own on the controller's server model, so its probes go to the server
    // that is current there.
    NetworkConnectionMonitor monitor(m_main->serverModel());
    monitor.setup();
    // Replaces the online check with a fixed answer, so the result does not depend on the
    // machine's network.
    monitor.setOnlineProbe([] { return true; });
    QSignalSpy changes(&monitor, &NetworkConnectionMonitor::serverReachableChanged);
    // Only the next two heartbeats fail. The sequence is 503, 503, unreachable, then a normal
    // answer, reachable, with the failure count back at 0.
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
    // A probe begun before the session may still be under way. Its request could arrive after the
    // count is taken and spoil the exact comparison, so it has to end first.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    int heartbeats = heartbeatRequests();
    monitor.startChecking();
    // isRunning() tells of the repeating check and isChecking() of a single probe, so one probe
    // can be out while the monitor is not running.
    QVERIFY(!monitor.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    QCOMPARE(heartbeatRequests(), heartbeats + 1);
    monitor.setSessionActive(false);
    QVERIFY(monitor.isRunning());
    QVERIFY(monitor.isChecking());

    // An offline network is not probed: the check is skipped at once.
    monitor.setOnlineProbe([] { return false; });
    // The probe started on leaving the session has to finish before counting. The offline answer
    // is set before this wait, so later ticks send nothing and the count stands still.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isChecking(), kWait);
    heartbeats = heartbeatRequests();
    monitor.networkConnectionCheck();
    QVERIFY(!monitor.isChecking());
    QCOMPARE(heartbeatRequests(), heartbeats);
    // A skipped check is not a failed one: being offline leaves the server's last known state as
    // it was.
    QVERIFY(monitor.isServerReachable());
}

void TestZemvoEnterpriseWorkFlow::signOnEndingLogoutsForgetTheWebProfile_data()
{
    // Held as an int, a type that the test table knows without registration, and cast back to the
    // mode at the call.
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
    // Covers a file directly in the profile, one in nested folders and one under the separate
    // cache location, so forgetting has to reach both places and go below the top level.
    const QStringList kept{profile + "/Cookies", profile + "/Local Storage/leveldb/000003.log", cache + "/Cache/index"};
    for (const QString &path : kept) {
        // Succeeds if the folder exists and creates it again if an earlier row's log-out removed
        // it, so each row starts with all the files in place.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("session=provider-cookie");
    }
    // Not the web engine's: it stays whatever the mode.
    const QString other = profile + "/Preferences";
    QFile preferences(other);
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    // Closed by hand because this object lives past the log-out, unlike the files in the loop,
    // which close at the end of each round.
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
    // Plain JSON and not sealed, so the empty password below is enough. It names the server by its
    // present address; the move comes from the configuration that the token fetches.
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

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestZemvoEnterpriseWorkFlow)
#include "tst_ZemvoEnterpriseWorkFlow.moc"
