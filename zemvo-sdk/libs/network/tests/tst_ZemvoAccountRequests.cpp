// The account, device and key requests against the test server over real
// TLS, with a real store and a signed-in core session: what each answer
// does to the device manager, the key-pair table and the account row.
#include "NetworkTestServer.h"
#include "SessionTestAccount.h"
#include "TaskServiceFixture.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccount.h"
#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoAdminConsoleTokenGetContext.h"
#include "ZemvoChangePasswordContext.h"
#include "ZemvoConfirmTwoFactor.h"
#include "ZemvoEmailVerifiedContext.h"
#include "ZemvoGetQRCode.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoDeviceSuspendContext.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoRotateKeyContext.h"
#include "ZemvoSession.h"
#include "ZemvoTerminateAccountContext.h"

#include <QMutex>
#include <QTemporaryDir>

using namespace nettest;
using ZemvoCore::ZemvoDeviceMan;
using ZemvoCore::ZemvoKeyPair;
using Session = ZemvoCore::ZemvoSession;

namespace {

// Counts the recorded requests whose target ends in the given path. The tests compare it with
// exact numbers, which works because init() resets the server before each row.
int requestsTo(NetworkTestServer &server, const QString &stem)
{
    int n = 0;
    for (const QJsonValue &entry : server.requests())
        n += entry.toObject().value("target").toString().endsWith(stem) ? 1 : 0;
    return n;
}

// Every log line while installed, from any thread.
struct LogCapture {
    // A Qt message handler is a plain function without a context pointer, so what it writes to has
    // to be static. The lines add up over all instances and are not cleared; a search for
    // forbidden text therefore also covers earlier captures.
    static inline QMutex mutex;
    static inline QStringList lines;
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // Messages may come from several threads at once, and all() may read meanwhile, so both
        // take the mutex.
        QMutexLocker lock(&mutex);
        lines.append(message);
    }
    // Messages are not passed on to the previous handler while this one is installed. The
    // destructor puts the previous one back, so captures have to end in the reverse order of their
    // creation, as scoped objects do.
    LogCapture() { previous = qInstallMessageHandler(handler); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QString all() const
    {
        QMutexLocker lock(&mutex);
        return lines.join('\n');
    }
    QtMessageHandler previous;
};

// Expected texts are looked up in the library's own table, so the rows check that the right code
// was translated and do not depend on its wording.
QString apiText(int status)
{
    return ZemvoAPICodeStrings::stringForCode(status, QString());
}

}

class TestZemvoAccountRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void accountInfoFillsDeviceManager();
    void accountInfoFailureLeavesDevicesEmpty_data();
    void accountInfoFailureLeavesDevicesEmpty();
    void statusRequests_data();
    void statusRequests();
    void suspendWithoutAppIdIsNotSent();
    void rotateKeyWithoutKeysNeverPosts();
    void securityRequests_data();
    void securityRequests();
    void rotateKeyExpiresFallbackOnlyAfterUpload_data();
    void rotateKeyExpiresFallbackOnlyAfterUpload();

private:
    QTemporaryDir m_dir;
    Session::Ptr m_session;
    TaskServiceFixture m_fixture;
};

// The steps build on each other: the data directory comes before the device identifier, the
// account is generated for that device, and the store has to exist before the login reads account
// 1 from it. The test server starts last.
void TestZemvoAccountRequests::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    SessionTest::Account account = SessionTest::generateAccount(userId, deviceId);
    QVERIFY(SessionTest::createStore(account));
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    // Both clocks stand still at 1800000000, so key times do not depend on when or how long the
    // test runs.
    ZemvoKeyPair::setClocks([] { return qint64(1800000000); }, [] { return qint64(1800000000); });
    ZemvoKeyPair::configureKeyExpirations(86400, 604800, 3600);
    QString why;
    QVERIFY2(m_fixture.start(&why, defaultAccounts(), true), qPrintable(why));
}

void TestZemvoAccountRequests::cleanupTestCase()
{
    // Teardown begins with the key-pair factory, while the session and the database it works with
    // still exist. The database is closed last, before the temporary directory is removed along
    // with this object.
    ZemvoCore::ZemvoKeyPairFactory::destroyInstance();
    m_fixture.stop();
    ZemvoKeyPair::setClocks({}, {});
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

// Runs before every test function and every data row. The server and the device manager outlive a
// row, so a leftover script, request count or device list would otherwise decide the next one.
void TestZemvoAccountRequests::init()
{
    QVERIFY(m_fixture.server->reset());
    ZemvoDeviceMan::instance().clear();
}

// The server lists the account's one device, this one, with the user's
// ids. Given more, the current device comes first although the others
// logged in later; those with equal logins go by name.
void TestZemvoAccountRequests::accountInfoFillsDeviceManager()
{
    ZemvoAccountInfoGetContext context(1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, 0);
    QCOMPARE(context.result, 1);
    ZemvoDeviceMan &devices = ZemvoDeviceMan::instance();
    QVERIFY(devices.infoLoaded());
    // This is a copy, not a view of the manager, so it has to be fetched again after the second
    // request.
    ZemvoCore::ZemvoAccountInfo info = devices.info();
    QVERIFY(info.verifiedFlag);
    QCOMPARE(info.devices.size(), 1);
    QCOMPARE(info.devices.at(0).appId, m_fixture.session->appId());
    // The optional is checked first because a failed QVERIFY returns, and the next line
    // dereferences it.
    QVERIFY(info.kind1Ids[0].has_value());
    QCOMPARE(info.kind1Ids[0]->text, userId);

    const qint64 later = 1800000000;
    // Both other devices get the same lastLogin, so only their names can order them.
    const auto other = [later](const char *appId, const char *name) {
        return QJsonObject{{"appId", appId}, {"sortName", name}, {"deviceType", "phone"},
                           {"deviceId", QStringLiteral("device-") + appId}, {"lastLogin", later}};
    };
    // This device logged in 60 seconds before the others, at 1799999940. Sorted by login time
    // alone it would come last, so its first place shows that the current device takes precedence.
    const QJsonObject self{{"flag", true},
                           {"ids", QJsonArray{QJsonObject{{"text", userId}, {"kind", 1}, {"flag", true}}}},
                           {"appId", m_fixture.session->appId()}, {"sortName", "This desktop"},
                           {"deviceType", "desktop"}, {"deviceId", "device-1"}, {"deviceFlag", true},
                           {"lastLogin", later - 60}};
    // The entries arrive as Tablet, this desktop, Phone and have to come out as this desktop,
    // Phone, Tablet, so neither the order received nor its reverse would pass.
    const QJsonObject sealed{{"status", 0},
                             {"entries", QJsonArray{other("tablet-app", "Tablet"), self, other("phone-app", "Phone")}}};
    QVERIFY(m_fixture.server->script(
        QJsonObject{{"path", "/getSelfInfo.php"}, {"sealed", sealed}, {"sealedBase64", true}}));
    ZemvoAccountInfoGetContext three(2);
    QVERIFY(runOnce(*m_fixture.service, three));
    QCOMPARE(three.result, 1);
    info = devices.info();
    QCOMPARE(info.devices.size(), 3);
    QCOMPARE(info.devices.at(0).appId, m_fixture.session->appId());
    QCOMPARE(info.devices.at(1).appId, QStringLiteral("phone-app"));
    QCOMPARE(info.devices.at(2).appId, QStringLiteral("tablet-app"));
}

void TestZemvoAccountRequests::accountInfoFailureLeavesDevicesEmpty_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("result");
    // A status from the server, sealed or bare, becomes apiStatus and leaves result at 1. Only an
    // answer that cannot be opened changes both, to -2 and -19.
    QTest::newRow("sealed status") << QJsonObject{{"sealed", QJsonObject{{"status", 5}}}, {"sealedBase64", true}} << 5 << 1;
    QTest::newRow("bare status") << QJsonObject{{"apiStatus", 16}} << 16 << 1;
    QTest::newRow("does not open") << QJsonObject{{"body", "bm90IGEgc2VhbGVkIGFuc3dlcg=="}} << -2 << -19;
}

void TestZemvoAccountRequests::accountInfoFailureLeavesDevicesEmpty()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(int, result);
    // A successful request comes first, so the manager has something to lose; without it the
    // checks for an empty list would hold trivially. The script is set only after this request,
    // which would otherwise receive the scripted answer itself.
    ZemvoAccountInfoGetContext loaded(1);
    QVERIFY(runOnce(*m_fixture.service, loaded));
    QVERIFY(ZemvoDeviceMan::instance().infoLoaded());
    script.insert("path", "/getSelfInfo.php");
    QVERIFY(m_fixture.server->script(script));
    ZemvoAccountInfoGetContext context(2);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.result, result);
    QVERIFY(!context.resultText.isEmpty());
    // Only positive statuses are compared with the code table. For -2 it is enough that some text
    // is given.
    if (apiStatus > 0)
        QCOMPARE(context.resultText, apiText(apiStatus));
    QVERIFY(!ZemvoDeviceMan::instance().infoLoaded());
    QVERIFY(ZemvoDeviceMan::instance().info().devices.isEmpty());
}

// Suspension, termination and the console token: success, a refusal the
// server seals, and a bare status. The loaded flag is cleared only by a
// successful suspension or termination.
void TestZemvoAccountRequests::statusRequests_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<bool>("infoLoadedAfter");
    // The same two refusals serve the three kinds of request, once inside a sealed answer and once
    // as a bare status.
    const QJsonObject sealed13{{"sealed", QJsonObject{{"status", 13}}}, {"sealedBase64", true}};
    const QJsonObject bare16{{"apiStatus", 16}};
    // An empty script means that nothing is scripted and the test server gives its own answer.
    QTest::newRow("suspend ok") << "suspend" << QJsonObject() << 0 << false;
    QTest::newRow("suspend refused") << "suspend" << sealed13 << 13 << true;
    QTest::newRow("suspend bare") << "suspend" << bare16 << 16 << true;
    QTest::newRow("terminate ok") << "terminate" << QJsonObject() << 0 << false;
    QTest::newRow("terminate refused") << "terminate" << sealed13 << 13 << true;
    QTest::newRow("terminate bare") << "terminate" << bare16 << 16 << true;
    QTest::newRow("console ok") << "console" << QJsonObject() << 0 << true;
    // The answer opens but holds no token, which the context has to report as status 9 and not as
    // a success with an empty token.
    QTest::newRow("console without token")
        << "console" << QJsonObject{{"sealed", QJsonObject{{"other", 1}}}} << 9 << true;
    QTest::newRow("console bare") << "console" << bare16 << 16 << true;
}

void TestZemvoAccountRequests::statusRequests()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(bool, infoLoadedAfter);
    // init() has cleared the manager, so the flag is raised by hand; otherwise a request that
    // wrongly cleared it would go unnoticed.
    ZemvoDeviceMan::instance().setInfoLoaded(true);
    const QString path = kind == "suspend" ? "/doSuspend.php" : kind == "terminate" ? "/doKill.php"
                                                                                     : "/getAdminConsoleToken.php";
    if (!script.isEmpty()) {
        script.insert("path", path);
        QVERIFY(m_fixture.server->script(script));
    }
    int gotStatus = 0;
    QString text;
    if (kind == "suspend") {
        ZemvoDeviceSuspendContext context(QStringLiteral("phone-app"), 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        gotStatus = context.apiStatus;
        text = context.resultText;
    } else if (kind == "terminate") {
        ZemvoTerminateAccountContext context(SessionTest::password, QByteArray("check data"), 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        gotStatus = context.apiStatus;
        text = context.resultText;
    } else {
        ZemvoAdminConsoleTokenGetContext context(1);
        QVERIFY(runOnce(*m_fixture.service, context));
        gotStatus = context.apiStatus;
        text = context.resultText;
        // The token is empty exactly when the status is not 0, so a refusal cannot leave a
        // usable-looking value.
        QCOMPARE(context.adminConsoleToken.isEmpty(), apiStatus != 0);
        // The test server's token contains the app id, which shows that the request went out for
        // the signed-in session.
        if (apiStatus == 0)
            QCOMPARE(context.adminConsoleToken, "console-" + m_fixture.session->appId());
    }
    QCOMPARE(gotStatus, apiStatus);
    QCOMPARE(text, apiStatus == 0 ? QString() : apiText(apiStatus));
    QCOMPARE(ZemvoDeviceMan::instance().infoLoaded(), infoLoadedAfter);
    // Exactly one request, so a refused one is not repeated either.
    QCOMPARE(requestsTo(*m_fixture.server, path), 1);
}

void TestZemvoAccountRequests::suspendWithoutAppIdIsNotSent()
{
    // A null and an empty string are different QString states, and both have to be caught. The
    // context still completes, with the local status -100, so runOnce succeeds although nothing is
    // sent.
    for (const QString &appId : {QString(), QString("")}) {
        ZemvoDeviceSuspendContext context(appId, 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        QCOMPARE(context.apiStatus, -100);
    }
    QCOMPARE(requestsTo(*m_fixture.server, "/doSuspend.php"), 0);
}

void TestZemvoAccountRequests::rotateKeyWithoutKeysNeverPosts()
{
    // No key pairs and no fallback key are asked for, so the context ends on its own with a text
    // for the caller.
    ZemvoRotateKeyContext context(0, false, 1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.resultText, QStringLiteral("ZERO keys to upload"));
    QCOMPARE(requestsTo(*m_fixture.server, "/rotateKey.php"), 0);
}

// The factory holds the current fallback pair when it asks for a rotation;
// that pair expires only once the server took the upload.
void TestZemvoAccountRequests::rotateKeyExpiresFallbackOnlyAfterUpload_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<int>("result");
    QTest::newRow("accepted") << QJsonObject() << 0 << 1;
    QTest::newRow("refused") << QJsonObject{{"sealed", QJsonObject{{"status", 16}}}, {"sealedBase64", true}} << 16 << 1;
    QTest::newRow("bare status") << QJsonObject{{"apiStatus", 9}} << 9 << 1;
    QTest::newRow("does not open") << QJsonObject{{"body", "AAAAAAAAAAAAAAAAAAAAAAAAAAAA"}} << -2 << -19;
}

void TestZemvoAccountRequests::rotateKeyExpiresFallbackOnlyAfterUpload()
{
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(int, result);
    // The rows share one store. Pairs left by the previous row would spoil the count of 4 below
    // and clash with identifier 7.
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_KeyPair"));
    // The pair in use before the rotation. Its identifier 7 is what the factory has to hold and
    // what is read back at the end.
    ZemvoKeyPair old(true, 0, 7, QByteArray("old private"), QByteArray("old public"), 100);
    QVERIFY(old.Save());
    // Starts as true in every row, so that the accepted upload can be seen to clear it and a
    // failed one to leave it set.
    ZemvoKeyPair::setFallbackKeyNeeded(true);
    const auto factory = ZemvoCore::ZemvoKeyPairFactory::ensureInstance();
    factory->replenishKeyPairs(3);
    // The factory picks up the stored pair some time after the call, so this polls while events
    // run. Starting the rotation earlier could find no held pair to expire.
    QTRY_COMPARE(factory->heldFallbackIdentifier(), 7);
    if (!script.isEmpty()) {
        script.insert("path", "/rotateKey.php");
        QVERIFY(m_fixture.server->script(script));
    }
    const qint64 lastKeyBefore = m_session->account()->lastAPID;
    ZemvoRotateKeyContext context(3, true, 1);
    QVERIFY(runOnce(*m_fixture.service, context));
    QCOMPARE(context.apiStatus, apiStatus);
    QCOMPARE(context.result, result);
    QCOMPARE(context.resultText.isEmpty(), apiStatus == 0 && result == 1);
    // Stored before the upload in every case.
    QCOMPARE(ZemvoKeyPair::keyPairCount(), 4);
    // New pairs have raised the last identifier even if the upload failed. The next line loads the
    // account afresh, so the raised value must be in the store as well as in the session;
    // otherwise identifiers could be given out twice after a restart.
    QVERIFY(m_session->account()->lastAPID > lastKeyBefore);
    QCOMPARE(ZemvoCore::ZemvoAccount(1).lastAPID, m_session->account()->lastAPID);
    // Read back by identifier, because the local object still has the values it was saved with. In
    // the three failing rows expireTime stays 0, so the old fallback pair remains usable and the
    // flag still asks for a new one.
    ZemvoKeyPair reread(7);
    QCOMPARE(reread.expireTime != 0, apiStatus == 0);
    QCOMPARE(ZemvoKeyPair::fallbackKeyNeeded(), apiStatus != 0);
    QCOMPARE(requestsTo(*m_fixture.server, "/rotateKey.php"), 1);
}

// Password change, two-factor confirmation, QR code and the e-mail check:
// what each answer makes of the context. "a|b" are the context's two
// inputs; "fields" what the reply filled.
void TestZemvoAccountRequests::securityRequests_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("resultText");
    QTest::addColumn<QString>("fields");
    QTest::newRow("password changed") << "password" << "old pw|new pw" << QJsonObject() << 0 << "" << "";
    // The request is still sent, as the count of 1 at the end of the test shows. Its text differs
    // from the table's text for 13, which the wrong two-factor code below gets.
    QTest::newRow("password invalid") << "password" << "same|same" << QJsonObject() << 13 << "Invalid password" << "";
    QTest::newRow("password bare status") << "password" << "old pw|new pw" << QJsonObject{{"apiStatus", 16}} << 16
                                          << apiText(16) << "";
    QTest::newRow("2fa confirmed") << "2fa" << "123456|" << QJsonObject() << 0 << "" << "";
    QTest::newRow("2fa wrong code") << "2fa" << "654321|disable" << QJsonObject() << 13 << apiText(13) << "";
    QTest::newRow("qr code") << "qr" << "|" << QJsonObject() << 0 << ""
                             << "otpauth://totp/Zemvo?secret=JBFHX9CSUMMI2IFV|JBFHX9CSUMMI2IFV";
    // An address alone is enough for success and leaves the part after the separator empty. With
    // neither value, as in the next row, the status is 9.
    QTest::newRow("qr url only") << "qr" << "|" << QJsonObject{{"sealed", QJsonObject{{"url", "otpauth://x"}}}} << 0
                                 << "" << "otpauth://x|";
    QTest::newRow("qr neither") << "qr" << "|" << QJsonObject{{"sealed", QJsonObject{{"other", 1}}}} << 9
                                << apiText(9) << "|";
    QTest::newRow("qr bare status") << "qr" << "|" << QJsonObject{{"apiStatus", 16}} << 16 << apiText(16) << "|";
    QTest::newRow("email verified") << "email" << "1|new@example.org" << QJsonObject() << 0 << ""
                                    << "true|invite-secret-7";
    // Status 0 only says that the question was answered: the address can still be unverified, with
    // success false and no invite code.
    QTest::newRow("email not yet") << "email" << "2|new@example.org" << QJsonObject() << 0 << "" << "false|";
    QTest::newRow("email bare status") << "email" << "1|new@example.org" << QJsonObject{{"apiStatus", 5}} << 5
                                       << apiText(5) << "false|";
}

void TestZemvoAccountRequests::securityRequests()
{
    QFETCH(QString, kind);
    QFETCH(QString, inputs);
    QFETCH(QJsonObject, script);
    QFETCH(int, apiStatus);
    QFETCH(QString, resultText);
    QFETCH(QString, fields);
    const QString path = kind == "password" ? "/doChangePw.php" : kind == "2fa" ? "/confirmTwoFactor.php"
        : kind == "qr"                       ? "/getQRCode.php"
                                             : "/isEmailVerified.php";
    if (!script.isEmpty()) {
        script.insert("path", path);
        QVERIFY(m_fixture.server->script(script));
    }
    // The second section takes everything after the first separator. "123456|" gives "123456" and
    // an empty string, and "|" gives two empty ones.
    const QString a = inputs.section('|', 0, 0), b = inputs.section('|', 1);
    QString got;
    // A failed QCOMPARE returns from this lambda only. The row is recorded as failed, but the test
    // function carries on after the call.
    auto check = [&](const ZemvoRequestContext &c) {
        QCOMPARE(c.apiStatus, apiStatus);
        QCOMPARE(c.resultText, resultText);
    };
    if (kind == "password") {
        ZemvoChangePasswordContext context(a, b, QByteArray("new key file"), QByteArray("recovery"), 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        check(context);
    } else if (kind == "2fa") {
        ZemvoConfirmTwoFactor context(a, b == "disable", 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        check(context);
    } else if (kind == "qr") {
        ZemvoGetQRCode context(1);
        QVERIFY(runOnce(*m_fixture.service, context));
        check(context);
        got = context.url + '|' + context.secret;
    } else {
        // Installed before the context is made, so everything logged while the request runs and
        // its answer is read is captured. The invite code must not appear there; the "email
        // verified" row is the one whose answer contains it.
        LogCapture log;
        ZemvoEmailVerifiedContext context(a, b, 1);
        QVERIFY(runOnce(*m_fixture.service, context));
        check(context);
        QVERIFY(!log.all().contains("invite-secret"));
        got = QString(context.success ? "true" : "false") + '|' + context.inviteCode;
    }
    // The password and two-factor kinds fill no fields, so got stays empty and matches the empty
    // column.
    QCOMPARE(got, fields);
    QCOMPARE(requestsTo(*m_fixture.server, path), 1);
}

QTEST_GUILESS_MAIN(TestZemvoAccountRequests)
#include "tst_ZemvoAccountRequests.moc"
