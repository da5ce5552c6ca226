// The hooks the runtime installs into the libraries below it, checked
// through the libraries themselves with the runtime started in mode 1.
#include "EnvironmentMgr.h"
#include "ZemvoAppClock.h"
#include "ZemvoAppClockWorker.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoKeyPair.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoGetUserStatusContext.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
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
    void statusRequestsReachTheRefreshManager();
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
    // Message and conversation rows see the same account, clock and
    // time-to-live.
    using Environment = ZemvoCore::ZemvoMessageEnvironment;
    QCOMPARE(Environment::currentAccount(), session->account());
    QVERIFY(Environment::currentClockTime() > 5000);
    QCOMPARE(Environment::current().defaultTTL(), qint64(session->defaultTTL()));
    session.reset();
    QVERIFY(Session::closeSession(true));
}

// A status answer reaches the user status refresh manager, which stamps
// the asking conversation with the application clock; a conversation that
// lacks a member's key has the manager ask for that member's status.
void TestZemvoRuntimeWiring::statusRequestsReachTheRefreshManager()
{
    QCOMPARE(EnvironmentMgr::instance(), ZemvoRuntime::getEnvironmentMgr());
    QVERIFY(ZemvoTaskService::instance());
    Session::Ptr session = Session::createDefault();
    session->startTimers(5000, false);
    QTRY_VERIFY_WITH_TIMEOUT(ZemvoCore::ZemvoMessageEnvironment::currentClockTime() > 5000, 10000);
    auto *convo = new ZemvoCore::ZemvoConvo;
    convo->setPersist(false);
    {
        ZemvoGetUserStatusContext answer(convo, 7);
        answer.apiStatus = 0;
        answer.result = 1;
        emit ZemvoTaskService::instance()->signalUserStatusAnswered(&answer);
    }
    QVERIFY(convo->statusRefreshTime > 5000);

    auto *member = new ZemvoCore::ZemvoUser(-1);
    member->setPersist(false);
    member->userID = QStringLiteral("member@example.org");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("USER STATUS REQUEST: .*forcing key update")));
    emit ZemvoConvoList::instance().signalMemberKeyWanted(member);
    QTest::qWait(200); // the request it queued completes on the task worker
    ZemvoDBObject::deferredDelete(member);
    ZemvoDBObject::deferredDelete(convo);
    session.reset();
    QVERIFY(Session::closeSession(true));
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
