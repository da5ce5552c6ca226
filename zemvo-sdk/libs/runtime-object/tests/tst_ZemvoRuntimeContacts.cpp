// The running program's contact wiring, with the runtime started against a
// real test server over TLS and a user registered and signed in through the
// runtime's own task service into a real SQLCipher store: the login owns
// the contact manager and a key update queue, the key-pair factory's
// rotation reaches the server, applied settings are saved in the account
// row, a contact change marks the account for backup in the store, the
// backup the manager starts reaches the server and clears the mark; the
// directory search service lives with the runtime.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "TaskServiceFixture.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoContactMan.h"
#include "ZemvoConvo.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDirSearchService.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoMessageService.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserKeyUpdateMan.h"
#include "ZemvoUserList.h"
#include "ZemvoUserValidateUpdate.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoContactMan;
using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
constexpr int kWait = 60000;

// The account row as the store holds it (read on this thread's connection).
bool storedNeedsBackup()
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    return query.exec(QStringLiteral("SELECT needsBackup FROM Zemvo_Account WHERE _id = 1;")) && query.next()
           && query.value(0).toInt() == 1;
}

int serverCount(nettest::NetworkTestServer &server, const QString &path)
{
    int count = 0;
    for (const QJsonValue &entry : server.requests())
        count += entry.toObject().value("target").toString().endsWith(path) ? 1 : 0;
    return count;
}

bool serverSaw(nettest::NetworkTestServer &server, const QString &path)
{
    return serverCount(server, path) > 0;
}
} // namespace

class TestZemvoRuntimeContacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signedInLoginOwnsTheCurrentContactManager();
    void keyRotationReachesTheServer();
    void userSettingsAreSavedInTheSignedInAccount();
    void contactChangeIsBackedUpThroughTheManager();
    void contactBackupGoesOutAfterASignInSync();
    void signOutTakesTheManagerAlong();
    void directorySearchLivesWithTheRuntime();

private:
    nettest::RuntimeTestBed m_bed;
};

void TestZemvoRuntimeContacts::initTestCase()
{
    const QString failed = m_bed.start(g_program);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(nettest::registerCoreDevice(*m_bed.server, kBob, "bob-laptop", true, nettest::RegisteredClients::password),
             0);
    QVERIFY(m_bed.clients->registerUser(kAnn, "ann"));
    QVERIFY(m_bed.clients->signIn(kAnn, "ann"));
}

void TestZemvoRuntimeContacts::cleanupTestCase()
{
    m_bed.stop();
}

void TestZemvoRuntimeContacts::signedInLoginOwnsTheCurrentContactManager()
{
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session);
    ZemvoContactMan *manager = ZemvoContactMan::current();
    QVERIFY(manager);
    QCOMPARE(dynamic_cast<ZemvoContactMan *>(session->contactMan()), manager);
    QVERIFY(dynamic_cast<ZemvoCore::ZemvoUserKeyUpdateMan *>(session->keyUpdateMan()));
    // The rows see the signed-in account through the installed environment.
    session->account()->bVersion = 4242;
    QCOMPARE(ZemvoCore::ZemvoUserEnvironment::current().accountBackupVersion(), 4242);
    session->account()->bVersion = -1;
    // Its backups carry the application clock's time.
    QVERIFY(session->appClock());
    QCOMPARE(ZemvoContactMan::clockNow(), qint64(session->appClock()->currentTime()));
}

// The factory's request goes out through the runtime's task service.
void TestZemvoRuntimeContacts::keyRotationReachesTheServer()
{
    const int before = serverCount(*m_bed.server, "/rotateKey.php");
    ZemvoCore::ZemvoKeyPairFactory::ensureInstance()->makerequest(2, false);
    QTRY_COMPARE_WITH_TIMEOUT(serverCount(*m_bed.server, "/rotateKey.php"), before + 1, kWait);
}

// The runtime's environment keeps the settings it applies in the account
// row of whoever is signed in.
void TestZemvoRuntimeContacts::userSettingsAreSavedInTheSignedInAccount()
{
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session);
    QVERIFY(ZemvoRuntime::getEnvironmentMgr()->applyUserSettings(
        QJsonObject{{"permmod", 1900000000}, {"maxTTL", 28800}}, true));
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    QVERIFY(query.exec(QStringLiteral("SELECT envJson FROM Zemvo_Account WHERE _id = 1;")) && query.next());
    const QJsonObject saved = QJsonDocument::fromJson(query.value(0).toByteArray()).object();
    QCOMPARE(saved.value("permmod").toDouble(), 1900000000.0);
    QCOMPARE(session->account()->envJson, query.value(0).toByteArray());
}

// A user's verification changes the contact list: the account is marked in
// the store; the backup the manager then starts is uploaded, stamped with
// the application clock and clears the mark.
void TestZemvoRuntimeContacts::contactChangeIsBackedUpThroughTheManager()
{
    ZemvoContactMan *manager = ZemvoContactMan::current();
    QVERIFY(manager);
    int status = 0;
    ZemvoCore::ZemvoUser *bob = ZemvoCore::createUserWithUsername(kBob, status);
    QVERIFY(bob);
    bob->setModified(true);
    bob->Save();
    manager->clearNeedsBackup();
    QVERIFY(!storedNeedsBackup());
    QVERIFY(!manager->contactsChanged());

    bob->setVerified(true);
    ZemvoCore::ZemvoAccount *account = Session::activeSession()->account();
    QVERIFY(account->needsBackup);
    QVERIFY(manager->contactsChanged());
    QVERIFY(storedNeedsBackup());

    const qint64 before = ZemvoContactMan::clockNow();
    QSignalSpy done(manager, &ZemvoContactMan::signalContactBackupComplete);
    manager->startContactBackup();
    QVERIFY(nettest::waitForCount(done, 1, kWait));
    QVERIFY(serverSaw(*m_bed.server, "/setContacts.php"));
    QTRY_VERIFY_WITH_TIMEOUT(!account->needsBackup, kWait);
    QVERIFY(!manager->contactsChanged());
    QVERIFY(account->bVersion >= before);
    QVERIFY(!storedNeedsBackup());
}

// The push channel holds the backups while a sign-in sync brings messages;
// the sync's end lets them go, so a later contact change is backed up.
void TestZemvoRuntimeContacts::contactBackupGoesOutAfterASignInSync()
{
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session);
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    const QString appId = identity.value("appid").toString();
    // A message of bob's registered device waits for this one.
    const QString bobHash = userIdHash(kBob);
    const QJsonArray bobInfo = m_bed.server->userInfo(QJsonArray{QJsonObject{{"uname", bobHash}, {"type", 0}}});
    const QString bobApp =
        bobInfo.first().toObject().value("devices").toArray().first().toObject().value("appid").toString();
    QVERIFY(!bobApp.isEmpty());
    QVERIFY(!m_bed.server->switchboard(QJsonObject{{"op", "store"},
                                               {"app", appId},
                                               {"messageId", "M-waiting"},
                                               {"fromUser", bobHash},
                                               {"fromApp", bobApp},
                                               {"vgroupId", "Cwaiting"},
                                               {"body", QString::fromLatin1(QByteArray("1000").toBase64())}})
                 .isEmpty());
    // The message service logs in as a signed-in client's does: its commit
    // worker stores what the channel delivers.
    ZemvoMessageService *messages = ZemvoRuntime::getMessageService();
    QVERIFY(messages && messages->login());
    QTRY_VERIFY_WITH_TIMEOUT(messages->isLoggedIn(), kWait);
    QSignalSpy syncEnd(messages, &ZemvoMessageService::signalDownloadAtLoginEnd);
    // A conversation changed while the sync holds the backups.
    const int convoBackupsBefore = serverCount(*m_bed.server, "/setGroupBackup.php");
    ZemvoCore::ZemvoConvo::convoBackupNeeded = true;
    QVERIFY(ZemvoRuntime::loginSwitchboard(identity.value("uname").toString(), appId, session->authToken(),
                                           session->networkId(), true));
    QVERIFY(nettest::waitForCount(syncEnd, 1, kWait));

    // The backups that came due during the sync went at its end.
    QTRY_VERIFY_WITH_TIMEOUT(!session->account()->needsBackup, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoCore::ZemvoConvo::convoBackupNeeded.load(), kWait);
    QCOMPARE(serverCount(*m_bed.server, "/setGroupBackup.php"), convoBackupsBefore + 1);
    ZemvoContactMan *manager = ZemvoContactMan::current();
    QVERIFY(manager);
    const int before = serverCount(*m_bed.server, "/setContacts.php");
    int status = 0;
    ZemvoCore::ZemvoUser *bob = ZemvoCore::createUserWithUsername(kBob, status);
    QVERIFY(bob);
    bob->setVerified(true);
    QVERIFY(session->account()->needsBackup);
    QSignalSpy done(manager, &ZemvoContactMan::signalContactBackupComplete);
    manager->startContactBackup();
    QVERIFY(nettest::waitForCount(done, 1, kWait));
    QCOMPARE(serverCount(*m_bed.server, "/setContacts.php"), before + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!session->account()->needsBackup, kWait);
    ZemvoRuntime::logoutSwitchboard(true);
    messages->logout(0);
    QTRY_VERIFY_WITH_TIMEOUT(!messages->isLoggedIn(), kWait);
}

void TestZemvoRuntimeContacts::signOutTakesTheManagerAlong()
{
    QVERIFY(ZemvoContactMan::current());
    // A key update still waiting in the session's queue is released by the
    // sign-out and never reaches the server.
    auto *updates = dynamic_cast<ZemvoCore::ZemvoUserKeyUpdateMan *>(Session::activeSession()->keyUpdateMan());
    QVERIFY(updates);
    QPointer<ZemvoUserValidateUpdate> waiting =
        new ZemvoUserValidateUpdate({ZemvoCore::getSelfUser()}, false, false, 30);
    updates->addPending(QStringLiteral("a"), waiting);
    const int validations = serverCount(*m_bed.server, "/getUserInfo.php");
    m_bed.clients->signOut();
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoContactMan::current(), kWait);
    QVERIFY(waiting.isNull());
    QCOMPARE(serverCount(*m_bed.server, "/getUserInfo.php"), validations);
    // A contact change without a login marks nothing and does not crash.
    ZemvoCore::ZemvoUserEnvironment::current().markContactsForBackup();
    QCOMPARE(ZemvoCore::ZemvoUserEnvironment::current().accountBackupVersion(), -1);
    // The next login gets a manager of its own.
    QVERIFY(m_bed.clients->signIn(kAnn, "ann"));
    QVERIFY(ZemvoContactMan::current());
    QCOMPARE(dynamic_cast<ZemvoContactMan *>(Session::activeSession()->contactMan()), ZemvoContactMan::current());
}

void TestZemvoRuntimeContacts::directorySearchLivesWithTheRuntime()
{
    ZemvoDirSearchService *search = ZemvoRuntime::getDirSearchService();
    QVERIFY(search);
    QCOMPARE(search->state(), int(ZemvoDirSearchService::Started));
    m_bed.clients->signOut();
    ZemvoRuntime::shutdown();
    QCOMPARE(ZemvoRuntime::getDirSearchService(), nullptr);
    QCOMPARE(ZemvoRuntime::getTaskService(), nullptr);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestZemvoRuntimeContacts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntimeContacts.moc"
