// The running program's contact wiring, with the runtime started against a
// real test server over TLS and a user registered and signed in through the
// runtime's own task service into a real SQLCipher store: the login owns
// the contact manager, a contact change marks the account for backup in the
// store, the backup the manager starts reaches the server and clears the
// mark; the directory search service lives with the runtime.
#include "CoreRegistrationClient.h"
#include "NetworkTestServer.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "TaskServiceFixture.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoContactMan.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDirSearchService.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSessionHooks.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserEnvironment.h"
#include "ZemvoUserList.h"

#include <QCoreApplication>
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

bool serverSaw(nettest::NetworkTestServer &server, const QString &path)
{
    for (const QJsonValue &entry : server.requests()) {
        if (entry.toObject().value("target").toString().endsWith(path))
            return true;
    }
    return false;
}
} // namespace

class TestZemvoRuntimeContacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signedInLoginOwnsTheCurrentContactManager();
    void contactChangeIsBackedUpThroughTheManager();
    void signOutTakesTheManagerAlong();
    void directorySearchLivesWithTheRuntime();

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<nettest::NetworkTestServer> m_server;
    std::unique_ptr<nettest::RegisteredClients> m_clients;
};

void TestZemvoRuntimeContacts::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    nettest::useLocalDeviceSecret(m_dataDir.path() + "/secrets");
    m_server = std::make_unique<nettest::NetworkTestServer>(nettest::defaultAccounts());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    QVERIFY(nettest::startRuntimeWithServer(*m_server, g_program, m_dataDir.path() + "/runtime"));

    m_clients = std::make_unique<nettest::RegisteredClients>(*m_server, *ZemvoRuntime::getTaskService());
    QCOMPARE(nettest::registerCoreDevice(*m_server, kBob, "bob-laptop", true, nettest::RegisteredClients::password),
             0);
    QVERIFY(m_clients->registerUser(kAnn, "ann"));
    QVERIFY(m_clients->signIn(kAnn, "ann"));
}

void TestZemvoRuntimeContacts::cleanupTestCase()
{
    m_clients.reset();
    ZemvoRuntime::shutdown();
    m_server.reset();
}

void TestZemvoRuntimeContacts::signedInLoginOwnsTheCurrentContactManager()
{
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session);
    ZemvoContactMan *manager = ZemvoContactMan::current();
    QVERIFY(manager);
    QCOMPARE(dynamic_cast<ZemvoContactMan *>(session->contactMan()), manager);
    // The rows see the signed-in account through the installed environment.
    session->account()->bVersion = 4242;
    QCOMPARE(ZemvoCore::ZemvoUserEnvironment::current().accountBackupVersion(), 4242);
    session->account()->bVersion = -1;
    // Its backups carry the application clock's time.
    QVERIFY(session->appClock());
    QCOMPARE(ZemvoContactMan::clockNow(), qint64(session->appClock()->currentTime()));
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
    QVERIFY(serverSaw(*m_server, "/setContacts.php"));
    QTRY_VERIFY_WITH_TIMEOUT(!account->needsBackup, kWait);
    QVERIFY(!manager->contactsChanged());
    QVERIFY(account->bVersion >= before);
    QVERIFY(!storedNeedsBackup());
}

void TestZemvoRuntimeContacts::signOutTakesTheManagerAlong()
{
    QVERIFY(ZemvoContactMan::current());
    m_clients->signOut();
    QTRY_VERIFY_WITH_TIMEOUT(!ZemvoContactMan::current(), kWait);
    // A contact change without a login marks nothing and does not crash.
    ZemvoCore::ZemvoUserEnvironment::current().markContactsForBackup();
    QCOMPARE(ZemvoCore::ZemvoUserEnvironment::current().accountBackupVersion(), -1);
    // The next login gets a manager of its own.
    QVERIFY(m_clients->signIn(kAnn, "ann"));
    QVERIFY(ZemvoContactMan::current());
    QCOMPARE(dynamic_cast<ZemvoContactMan *>(Session::activeSession()->contactMan()), ZemvoContactMan::current());
}

void TestZemvoRuntimeContacts::directorySearchLivesWithTheRuntime()
{
    ZemvoDirSearchService *search = ZemvoRuntime::getDirSearchService();
    QVERIFY(search);
    QCOMPARE(search->state(), int(ZemvoDirSearchService::Started));
    m_clients->signOut();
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
