// The hooks the runtime installs into the libraries below it, checked
// through the libraries themselves with the runtime started in mode 1.
#include "EnvironmentMgr.h"
#include "ZemvoAppClock.h"
#include "ZemvoAppClockWorker.h"
#include "ZemvoConvoHooks.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoKeyPair.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoMessageLinks.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoKeyPair;
using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
constexpr qint64 kSystemNow = 1700000000;
}

class TestZemvoRuntimeWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceSecretIsInstalledAtStart();
    void keyExpiriesReachTheKeyPairs();
    void startTimersStartsTheAppClock();
    void hooksWithoutProviderStayUnset();
    void stopLeavesNoHookDangling();

private:
    QTemporaryDir m_dataDir;
    QTemporaryDir m_secretDir;
};

void TestZemvoRuntimeWiring::initTestCase()
{
    QVERIFY(m_dataDir.isValid() && m_secretDir.isValid());
    // Never the user's own secret store or configuration folder.
    ZemvoDeviceSecret::setSecretServiceEnabled(false);
    ZemvoDeviceSecret::setFallbackDirectory(m_secretDir.path());
    char *argv[] = {g_program, nullptr};
    // Production enterprise: one-day key lifetimes, unlike the library's
    // one-hour defaults, so a value that did not arrive shows.
    ZemvoRuntime::start(1, argv, 1, "Org", "Zemvo Enterprise", "https://server.test/117/src", QString(), QString(),
                        true, 2, m_dataDir.path(), 1, false);
    QVERIFY(ZemvoRuntime::isStarted());
}

void TestZemvoRuntimeWiring::deviceSecretIsInstalledAtStart()
{
    QFile secret(ZemvoDeviceSecret::fallbackFilePath());
    QVERIFY2(secret.exists(), qPrintable(secret.fileName()));
    QVERIFY(secret.open(QIODevice::ReadOnly));
    QVERIFY(!secret.readAll().isEmpty());
    QVERIFY(!(secret.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
}

void TestZemvoRuntimeWiring::keyExpiriesReachTheKeyPairs()
{
    ZemvoKeyPair::setClocks([] { return kSystemNow; }, {});
    ZemvoKeyPair pair(false, 0, 41, "private", "public", 0);
    ZemvoKeyPair::expireFallbackKey(&pair); // no store is open: only the row write fails
    ZemvoKeyPair::setClocks({}, {});
    QCOMPARE(qint64(pair.expireTime), kSystemNow + 86400);
}

void TestZemvoRuntimeWiring::startTimersStartsTheAppClock()
{
    QVERIFY(ZemvoDatabaseService::instance());
    QCOMPARE(ZemvoDatabaseService::instance(), ZemvoRuntime::getDatabaseService());
    Session::Ptr session = Session::createDefault();
    session->startTimers(5000, false);
    QVERIFY(session->appClock());
    // The clock runs: its time moves on from the server time it was given.
    QTRY_VERIFY_WITH_TIMEOUT(session->appClock()->worker()->currentTime() > 5000, 10000);
    // Message rows see the same account and clock.
    QCOMPARE(ZemvoCore::ZemvoMessageLinks::currentAccount(), session->account());
    QVERIFY(ZemvoCore::ZemvoMessageLinks::currentClockTime() > 5000);
    // A deleted message closes its decode context through the decoder.
    QVERIFY(ZemvoCore::ZemvoMessageLinks::instance().closeDecodeContext);
    session.reset();
    QVERIFY(Session::closeSession(true));
}

// Conversation ids and the user status refresh are wired; the database
// worker and the conversations reach the runtime's environment.
void TestZemvoRuntimeWiring::hooksWithoutProviderStayUnset()
{
    QCOMPARE(EnvironmentMgr::instance(), ZemvoRuntime::getEnvironmentMgr());
    const ZemvoCore::ZemvoConvoHooks &convoHooks = ZemvoCore::ZemvoConvoHooks::instance();
    QCOMPARE(ZemvoDatabaseService::instance(), ZemvoRuntime::getDatabaseService());
    QCOMPARE(ZemvoCore::ZemvoConvoHooks::environmentMgr(), ZemvoRuntime::getEnvironmentMgr());
    QVERIFY(convoHooks.singleUserStatusRefresh);
    QVERIFY(ZemvoRuntime::getUserStatusRefreshMgr());
    QVERIFY(convoHooks.generateVGroupID);
}

void TestZemvoRuntimeWiring::stopLeavesNoHookDangling()
{
    ZemvoRuntime::shutdown();
    QVERIFY(!ZemvoRuntime::isStarted());
    QCOMPARE(ZemvoDatabaseService::instance(), nullptr);
    QCOMPARE(EnvironmentMgr::instance(), nullptr);
    QCOMPARE(ZemvoRuntime::getUserStatusRefreshMgr(), nullptr);
    Session::Ptr session = Session::createDefault();
    QTest::ignoreMessage(QtCriticalMsg,
                         "ZemvoSession::startTimers: no database service; the application clock is not started");
    session->startTimers(5000, false);
    QVERIFY(!session->appClock());
    session.reset();
    QVERIFY(Session::closeSession(true));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestZemvoRuntimeWiring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoRuntimeWiring.moc"
