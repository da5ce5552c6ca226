// Ephemeral key pairs in a real store with fake clocks: replenishment
// thresholds, consumption and expiry, the fallback key's rotation and the
// maintenance that deletes used keys.
#include "SessionTestAccount.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoLoginServices.h"
#include "ZemvoSession.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using ZemvoCore::ZemvoKeyPair;
using ZemvoCore::ZemvoKeyPairFactory;
using Session = ZemvoCore::ZemvoSession;

namespace {

struct Request
{
    int number;
    bool fallback;
};

std::mutex g_requestsMutex;
QList<Request> g_requests;

// Stands where the task service's rotate-key request stands.
class RecordingLoginServices : public ZemvoCore::ZemvoLoginServices
{
public:
    bool requestKeyRotation(int number, bool fallback) override
    {
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        g_requests.append({number, fallback});
        return true;
    }
};
RecordingLoginServices g_loginServices;

int requestCount()
{
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    return g_requests.size();
}

Request lastRequest()
{
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    return g_requests.isEmpty() ? Request{-1, false} : g_requests.last();
}

void storePairs(int first, int count, bool dnd = false, int timestamp = 1000)
{
    for (int id = first; id < first + count; ++id) {
        ZemvoKeyPair pair(dnd, 0, id, QByteArray("private-") + QByteArray::number(id),
                          QByteArray("public-") + QByteArray::number(id), timestamp);
        QVERIFY(pair.Save());
    }
}

qint32 storedExpireTime(int identifier)
{
    return ZemvoKeyPair(identifier).expireTime;
}

int countWithID(int identifier)
{
    QList<ZemvoKeyPair *> pairs = ZemvoKeyPair::getKeyPairsWithID(identifier);
    const int count = pairs.size();
    qDeleteAll(pairs);
    return count;
}

bool stored(int identifier)
{
    return countWithID(identifier) > 0;
}

} // namespace

class tst_ZemvoKeyPair : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void saveAndLoad();
    void tableModelListsAndSubmitsRows();
    void replenish_data();
    void replenish();
    void consumeNormalPairOnce();
    void consumeAllWritesEachUnusedPairAndTheHighestIdOnce();
    void consumeWritesOnlyTheAccountsHighestId();
    void consumeFallbackPairOnlyFlags();
    void fallbackRotation();
    void duplicateFallbackRowsKeepTheNewest();
    void missingKeySetsFallbackNeeded();
    void maintenanceMarksSkippedAndDeletesExpired();
    void compareFallbackKeyId();
    void signOutWhileTopUpsRun();

private:
    QTemporaryDir m_dir;
    Session::Ptr m_session;
    qint64 m_systemNow = 1800000000;
    qint64 m_applicationNow = 1800000000;
};

void tst_ZemvoKeyPair::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    SessionTest::Account account = SessionTest::generateAccount(QStringLiteral("keys@example.org"), deviceId);
    QVERIFY(SessionTest::createStore(account));
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    ZemvoKeyPair::setClocks([this] { return m_systemNow; }, [this] { return m_applicationNow; });
    ZemvoKeyPair::configureKeyExpirations(86400, 604800, 3600);
    ZemvoCore::ZemvoLoginServices::install(&g_loginServices);
}

void tst_ZemvoKeyPair::init()
{
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_KeyPair"));
    ZemvoKeyPair::setFallbackKeyNeeded(false);
    m_session->account()->highE = 0;
    m_systemNow = m_applicationNow = 1800000000;
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    g_requests.clear();
}

void tst_ZemvoKeyPair::cleanupTestCase()
{
    ZemvoKeyPairFactory::destroyInstance();
    ZemvoKeyPair::setClocks({}, {});
    ZemvoCore::ZemvoLoginServices::install(nullptr);
    {
        // The factories' threads recorded under the lock; the records go
        // under it too, not in the exit's destructor, which the race
        // checker cannot order after a Qt thread's end.
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        g_requests.clear();
    }
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void tst_ZemvoKeyPair::saveAndLoad()
{
    ZemvoKeyPair pair(true, 0, 100000, "priv", "pub", 0);
    QVERIFY(pair.Save());
    QCOMPARE(pair.id(), 100000);
    QVERIFY(!pair.Save()); // nothing changed
    pair.threshold = 4;
    pair.setModified(true);
    QVERIFY(!pair.Save()); // an update, not an insert
    ZemvoKeyPair loaded(100000);
    QVERIFY(loaded.dnd);
    QCOMPARE(loaded.threshold, 4);
    QCOMPARE(loaded.privateKey, QByteArray("priv"));
    QCOMPARE(loaded.publicKey, QByteArray("pub"));
    QCOMPARE(ZemvoKeyPair(424242).id(), -1);
    QCOMPARE(ZemvoKeyPair::maxKeyPairIdentifier(), 100000);
}

void tst_ZemvoKeyPair::tableModelListsAndSubmitsRows()
{
    storePairs(7, 3);
    std::unique_ptr<QSqlRelationalTableModel> model(ZemvoCore::keyPairTableModel());
    QCOMPARE(model->editStrategy(), QSqlTableModel::OnManualSubmit);
    model->setFilter(QStringLiteral("identifier >= 7 AND identifier <= 9"));
    model->setSort(model->fieldIndex(QStringLiteral("identifier")), Qt::AscendingOrder);
    QVERIFY2(model->select(), qPrintable(model->lastError().text()));
    QCOMPARE(model->rowCount(), 3);
    const int publicKey = model->fieldIndex(QStringLiteral("publicKey"));
    QCOMPARE(model->data(model->index(1, publicKey)).toByteArray(), QByteArray("public-8"));

    // An edit reaches the file only on submit.
    const int expire = model->fieldIndex(QStringLiteral("expireTime"));
    QVERIFY(model->setData(model->index(1, expire), 4242));
    QCOMPARE(storedExpireTime(8), 0);
    QVERIFY2(model->submitAll(), qPrintable(model->lastError().text()));
    QCOMPARE(storedExpireTime(8), 4242);

    // A new row inserted through the model with the new-row field list loads
    // as a key pair.
    QSqlRecord row = ZemvoCore::keyPairFieldList();
    QCOMPARE(row.fieldName(0), QStringLiteral("dnd"));
    QCOMPARE(row.fieldName(6), QStringLiteral("threshold"));
    row.setValue(QStringLiteral("dnd"), 0);
    row.setValue(QStringLiteral("expireTime"), 0);
    row.setValue(QStringLiteral("identifier"), 31);
    row.setValue(QStringLiteral("privateKey"), QByteArray("p31"));
    row.setValue(QStringLiteral("publicKey"), QByteArray("q31"));
    row.setValue(QStringLiteral("timestamp"), 5);
    row.setValue(QStringLiteral("threshold"), 2);
    QVERIFY(model->insertRecord(-1, row));
    QVERIFY2(model->submitAll(), qPrintable(model->lastError().text()));
    ZemvoKeyPair loaded(31);
    QCOMPARE(loaded.id(), 31);
    QCOMPARE(loaded.publicKey, QByteArray("q31"));
    QCOMPARE(loaded.threshold, 2);
}

void tst_ZemvoKeyPair::replenish_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("fallbackNeeded");
    QTest::addColumn<int>("asked"); // -1: no request
    QTest::newRow("20 rows, top up") << 20 << 0 << false << -1;
    QTest::newRow("19 rows, top up") << 19 << 0 << false << 20;
    QTest::newRow("5 asked") << 30 << 5 << false << 5;
    QTest::newRow("5 asked with fallback") << 30 << 5 << true << 20;
    QTest::newRow("30 asked with fallback") << 30 << 30 << true << 30;
    QTest::newRow("250 asked") << 30 << 250 << false << 100;
    QTest::newRow("250 asked with fallback") << 30 << 250 << true << 100;
}

void tst_ZemvoKeyPair::replenish()
{
    QFETCH(int, rows);
    QFETCH(int, number);
    QFETCH(bool, fallbackNeeded);
    QFETCH(int, asked);
    storePairs(1, rows);
    ZemvoKeyPair::setFallbackKeyNeeded(fallbackNeeded);
    const auto factory = ZemvoKeyPairFactory::ensureInstance();
    QSignalSpy accepted(factory.get(), &ZemvoKeyPairFactory::acceptkeyrequests);
    factory->replenishKeyPairs(number);
    if (asked < 0) {
        QCOMPARE(accepted.count(), 0);
        return;
    }
    // The request leaves from the factory's own thread.
    QTRY_COMPARE(requestCount(), 1);
    QCOMPARE(lastRequest().number, asked);
    QCOMPARE(lastRequest().fallback, fallbackNeeded);
}

void tst_ZemvoKeyPair::consumeNormalPairOnce()
{
    storePairs(7, 1);
    ZemvoKeyPair pair(7);
    pair.consume();
    QCOMPARE(storedExpireTime(7), qint32(m_systemNow + 3600));
    QCOMPARE(m_session->account()->highE, 7);
    QCOMPARE(ZemvoCore::ZemvoAccount(1).highE, 7); // saved
    m_systemNow += 100;
    ZemvoKeyPair again(7);
    again.consume();
    QCOMPARE(storedExpireTime(7), qint32(m_systemNow - 100 + 3600));
    QVERIFY(!ZemvoKeyPair::fallbackKeyNeeded());
}

// The sign-in sync consumes the pairs of a whole batch at once: each unused
// normal pair gets its expiry, a pair used before and the fallback pair keep
// theirs, and the account's highest consumed id is written once.
void tst_ZemvoKeyPair::consumeAllWritesEachUnusedPairAndTheHighestIdOnce()
{
    storePairs(20, 3);
    storePairs(100000, 1, true);
    QList<ZemvoKeyPair *> batch{new ZemvoKeyPair(21), new ZemvoKeyPair(20), new ZemvoKeyPair(22),
                                new ZemvoKeyPair(100000)};
    const auto release = qScopeGuard([&batch]() { qDeleteAll(batch); });
    batch.at(2)->expireTime = 77; // used before this batch read it
    QVERIFY(ZemvoKeyPair::consumeAll(batch));
    QCOMPARE(storedExpireTime(20), qint32(m_systemNow + 3600));
    QCOMPARE(storedExpireTime(21), qint32(m_systemNow + 3600));
    QCOMPARE(storedExpireTime(22), 0);
    QCOMPARE(storedExpireTime(100000), 0);
    QVERIFY(ZemvoKeyPair::fallbackKeyNeeded());
    QCOMPARE(ZemvoCore::ZemvoAccount(1).highE, 100000);
    // The pairs are left as they were read.
    QCOMPARE(batch.at(0)->expireTime, 0);
}

// The account row is shared by every thread: a consumption writes its
// highest id alone, never another change the row's owner has not saved, and
// a lower id leaves it as it is.
void tst_ZemvoKeyPair::consumeWritesOnlyTheAccountsHighestId()
{
    storePairs(7, 3);
    ZemvoCore::ZemvoAccount *account = m_session->account();
    const qint64 storedAPID = ZemvoCore::ZemvoAccount(1).lastAPID;
    account->lastAPID = storedAPID + 1; // held, not saved
    const auto restore = qScopeGuard([account, storedAPID] { account->lastAPID = storedAPID; });
    ZemvoKeyPair(9).consume();
    ZemvoKeyPair(8).consume();
    QCOMPARE(account->highE, 9);
    const ZemvoCore::ZemvoAccount stored(1);
    QCOMPARE(stored.highE, 9);
    QCOMPARE(stored.lastAPID, storedAPID);
    QCOMPARE(storedExpireTime(8), qint32(m_systemNow + 3600));
    QCOMPARE(storedExpireTime(9), qint32(m_systemNow + 3600));
}

void tst_ZemvoKeyPair::consumeFallbackPairOnlyFlags()
{
    storePairs(100000, 1, true);
    ZemvoKeyPair fallback(100000);
    fallback.consume();
    QCOMPARE(storedExpireTime(100000), 0);
    QVERIFY(ZemvoKeyPair::fallbackKeyNeeded());
    // A fallback pair already marked for expiry asks for nothing more.
    ZemvoKeyPair::setFallbackKeyNeeded(false);
    fallback.expireTime = 5;
    fallback.consume();
    QVERIFY(!ZemvoKeyPair::fallbackKeyNeeded());
}

void tst_ZemvoKeyPair::fallbackRotation()
{
    storePairs(1, 30);
    storePairs(100000, 1, true, 500);
    ZemvoKeyPair(100000).consume();
    QVERIFY(ZemvoKeyPair::fallbackKeyNeeded());
    const auto factory = ZemvoKeyPairFactory::ensureInstance();
    factory->replenishKeyPairs(3);
    QTRY_COMPARE(requestCount(), 1);
    QCOMPARE(lastRequest().number, 20);
    QVERIFY(lastRequest().fallback);
    QCOMPARE(factory->heldFallbackIdentifier(), 100000);
    // The new fallback pair arrives, then the answer expires the held one.
    storePairs(100031, 1, true, 600);
    factory->expireHeldFallbackKey();
    QVERIFY(!ZemvoKeyPair::fallbackKeyNeeded());
    QCOMPARE(storedExpireTime(100000), qint32(m_systemNow + 86400));
    QCOMPARE(storedExpireTime(100031), 0);
    QCOMPARE(QScopedPointer<ZemvoKeyPair>(ZemvoKeyPair::getFallbackKeyPair())->identifier, 100031);
    // Expired fallback pairs are never deleted by the maintenance.
    m_applicationNow = m_systemNow + 10 * 86400;
    ZemvoKeyPair::markKeyExpireTimes();
    QVERIFY(stored(100000));
}

void tst_ZemvoKeyPair::duplicateFallbackRowsKeepTheNewest()
{
    storePairs(100000, 1, true, 100);
    ZemvoDBAdapter::execQuery(QStringLiteral(
        "INSERT INTO Zemvo_KeyPair (dnd, expireTime, identifier, privateKey, publicKey, timestamp, threshold) "
        "VALUES (1, 0, 100000, 'newer', 'newer', 200, 0)"));
    QScopedPointer<ZemvoKeyPair> fallback(ZemvoKeyPair::getFallbackKeyPair());
    QVERIFY(fallback);
    QCOMPARE(fallback->privateKey, QByteArray("newer"));
    QCOMPARE(countWithID(100000), 1);
    ZemvoDBAdapter::execQuery(QStringLiteral("DELETE FROM Zemvo_KeyPair"));
    QVERIFY(QScopedPointer<ZemvoKeyPair>(ZemvoKeyPair::getFallbackKeyPair()).isNull());
}

void tst_ZemvoKeyPair::missingKeySetsFallbackNeeded()
{
    storePairs(1, 2);
    QCOMPARE(countWithID(2), 1);
    QVERIFY(!ZemvoKeyPair::fallbackKeyNeeded());
    QCOMPARE(countWithID(3), 0);
    QVERIFY(ZemvoKeyPair::fallbackKeyNeeded());
}

void tst_ZemvoKeyPair::maintenanceMarksSkippedAndDeletesExpired()
{
    storePairs(1, 6);
    // 2 and 5 are used; 1, 3 and 4 were skipped; 6 is above the highest used.
    ZemvoKeyPair(2).consume();
    ZemvoKeyPair(5).consume();
    QCOMPARE(m_session->account()->highE, 5);
    ZemvoKeyPair::markKeyExpireTimes();
    for (int id : {1, 3, 4})
        QCOMPARE(storedExpireTime(id), qint32(m_applicationNow + 604800));
    QCOMPARE(storedExpireTime(6), 0);

    // At the expiry time the key stays; one second later it goes.
    m_applicationNow = m_systemNow + 3600;
    ZemvoKeyPair::markKeyExpireTimes();
    QVERIFY(stored(2));
    m_applicationNow += 1;
    ZemvoKeyPair::markKeyExpireTimes();
    QVERIFY(!stored(2));
    QVERIFY(!stored(5));
    QVERIFY(stored(1));
    QVERIFY(stored(6));
}

void tst_ZemvoKeyPair::compareFallbackKeyId()
{
    QCOMPARE(ZemvoKeyPair::compareFallbackKeyId(0), 0);
    storePairs(100000, 1, true, 100);
    storePairs(100040, 1, true, 200);
    QCOMPARE(ZemvoKeyPair::compareFallbackKeyId(100000), 0);
    QCOMPARE(ZemvoKeyPair::compareFallbackKeyId(100040), 0);
    QCOMPARE(ZemvoKeyPair::compareFallbackKeyId(100020), -1);
    QCOMPARE(ZemvoKeyPair::compareFallbackKeyId(100050), 1);
}

// Sign-outs let the factory go while other threads (the commit worker's
// top-ups, a finished rotation's fallback expiry) still use it: each use
// holds the instance it got, so none reaches a deleted factory.
void tst_ZemvoKeyPair::signOutWhileTopUpsRun()
{
    storePairs(100000, 1, true);
    std::atomic<bool> stop{false};
    std::atomic<int> uses{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&stop, &uses, w] {
            while (!stop.load()) {
                if (auto factory = ZemvoKeyPairFactory::instance()) {
                    factory->replenishKeyPairs(w + 1);
                    if (w == 0)
                        factory->expireHeldFallbackKey();
                    uses.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        ZemvoKeyPairFactory::ensureInstance();
        const int seen = uses.load();
        while (uses.load() < seen + 3)
            std::this_thread::yield();
        ZemvoKeyPairFactory::destroyInstance();
    }
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    QVERIFY(!ZemvoKeyPairFactory::instance());
    QVERIFY(uses.load() >= 600);
}

QTEST_GUILESS_MAIN(tst_ZemvoKeyPair)
#include "tst_ZemvoKeyPair.moc"
