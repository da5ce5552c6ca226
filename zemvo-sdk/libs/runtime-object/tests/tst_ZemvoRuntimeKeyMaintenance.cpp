// The key pairs' expiry in the running program: the runtime started against
// the local test server over TLS, a user registered and signed in through
// its own task service into a real SQLCipher store. The push channel's
// sign-in sync ends on the commit worker, which then gives the keys the
// sync skipped their expiry time and deletes the keys past it, by the
// session's application clock; fallback keys stay.
#include "NetworkTestServer.h"
#include "QueuedSignalSpy.h"
#include "RegisteredClients.h"
#include "RuntimeWithTestServer.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoKeyPair.h"
#include "ZemvoMessageService.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
char g_program[] = "zemvo";
const QString kAnn = QStringLiteral("ann@example.org");
constexpr int kWait = 60000;
constexpr qint64 kUnusedExpiration = 604800;

// One key pair row as the rotate-key request stores it.
bool storeKeyPair(int identifier, bool fallback, qint64 expireTime)
{
    ZemvoCore::ZemvoKeyPair pair(fallback, int(expireTime), identifier, QByteArray("private"), QByteArray("public"),
                                 0);
    return pair.Save();
}

// The stored expiry time of a key, or -1 when its row is gone.
qint64 storedExpireTime(int identifier)
{
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    query.prepare(QStringLiteral("SELECT expireTime FROM Zemvo_KeyPair WHERE identifier = ?"));
    query.addBindValue(identifier);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool loginPushChannel()
{
    const Session::Ptr session = Session::activeSession();
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    return session
           && ZemvoRuntime::loginSwitchboard(identity.value("uname").toString(), identity.value("appid").toString(),
                                             session->authToken(), session->networkId(), true);
}
} // namespace

class TestZemvoRuntimeKeyMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signInSyncEndExpiresSkippedAndDeletesExpiredKeys();

private:
    nettest::RuntimeTestBed m_bed;
};

void TestZemvoRuntimeKeyMaintenance::initTestCase()
{
    const QString failed = m_bed.start(g_program);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(m_bed.clients->registerUser(kAnn, "ann"));
    QVERIFY(m_bed.clients->signIn(kAnn, "ann"));
}

void TestZemvoRuntimeKeyMaintenance::cleanupTestCase()
{
    m_bed.stop();
}

void TestZemvoRuntimeKeyMaintenance::signInSyncEndExpiresSkippedAndDeletesExpiredKeys()
{
    const Session::Ptr session = Session::activeSession();
    QVERIFY(session && session->appClock() && session->account());
    const qint64 now = qint64(session->appClock()->currentTime());
    // Above every key the registration stored: a key used an hour ago and
    // past its time, one the sync skipped, the highest used key (its time
    // still to come), an old fallback key, and a key not reached yet.
    const int base = ZemvoCore::ZemvoKeyPair::maxKeyPairIdentifier() + 5000;
    const int expired = base + 1, skipped = base + 2, used = base + 3, fallback = base + 4, ahead = base + 5;
    QVERIFY(storeKeyPair(expired, false, now - 60));
    QVERIFY(storeKeyPair(skipped, false, 0));
    QVERIFY(storeKeyPair(used, false, now + 3600));
    QVERIFY(storeKeyPair(fallback, true, now - 60));
    QVERIFY(storeKeyPair(ahead, false, 0));
    session->account()->highE = used;

    ZemvoMessageService *messages = ZemvoRuntime::getMessageService();
    QVERIFY(messages);
    QueuedSignalSpy state(messages, &ZemvoMessageService::signalState);
    QVERIFY(ZemvoRuntime::loginMessageService());
    QVERIFY(ZemvoRuntime::isMessageServiceLoggedIn() || state.wait(kWait));
    QSignalSpy syncEnd(messages, &ZemvoMessageService::signalDownloadAtLoginEnd);
    QVERIFY(loginPushChannel());
    QVERIFY(nettest::waitForCount(syncEnd, 1, kWait));
    const qint64 after = qint64(session->appClock()->currentTime());

    QCOMPARE(storedExpireTime(expired), -1);
    const qint64 skippedExpiry = storedExpireTime(skipped);
    QVERIFY2(skippedExpiry >= now + kUnusedExpiration && skippedExpiry <= after + kUnusedExpiration,
             qPrintable(QString::number(skippedExpiry)));
    QCOMPARE(storedExpireTime(used), now + 3600);
    QCOMPARE(storedExpireTime(fallback), now - 60);
    QCOMPARE(storedExpireTime(ahead), 0);
}

QTEST_GUILESS_MAIN(TestZemvoRuntimeKeyMaintenance)
#include "tst_ZemvoRuntimeKeyMaintenance.moc"
