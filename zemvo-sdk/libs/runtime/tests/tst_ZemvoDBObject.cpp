#include "FakeClock.h"
#include "ZemvoDBObject.h"

#include <QStringList>
#include <QTest>

#include <functional>

namespace {
QStringList g_logLines;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines.append(message);
}

class Row : public ZemvoDBObject
{
public:
    explicit Row(std::function<void()> onDestroy = {}) : m_onDestroy(std::move(onDestroy)) {}
    ~Row() override
    {
        if (m_onDestroy)
            m_onDestroy();
    }
    void onRowLoaded() override {}

private:
    std::function<void()> m_onDestroy;
};
}

class TestZemvoDBObject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void save_data();
    void save();
    void secondReleaseIsHarmless();
    void deletionWaitsForReleaseAndSweepTime();
    void sweepCountsRowsAndAllowsNestedRelease();

private:
    // Each test runs on its own stretch of fake time.
    qint64 m_base = 0;
    FakeClock m_clock;
};

void TestZemvoDBObject::init()
{
    // The flush release sweeps whatever earlier tests left; the test's own
    // first release, 100 s later, then sweeps the flush row itself, so each
    // test starts with only its own rows listed and the next sweep 60 s away.
    m_base += 100000;
    m_clock.set(m_base - 100);
    ZemvoDBObject::deferredDelete(new Row);
    m_clock.set(m_base);
    g_logLines.clear();
}

void TestZemvoDBObject::save_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("expected");
    QTest::newRow("new, untouched") << -1 << false << true;
    QTest::newRow("stored, untouched") << 42 << false << false;
    QTest::newRow("stored, modified") << 42 << true << true;
}

void TestZemvoDBObject::save()
{
    QFETCH(int, id);
    QFETCH(bool, modified);
    QFETCH(bool, expected);
    Row row;
    row.setId(id);
    row.setModified(modified);
    QCOMPARE(row.Save(), expected);
}

void TestZemvoDBObject::secondReleaseIsHarmless()
{
    auto *row = new Row;
    row->setModified(true);
    ZemvoDBObject::deferredDelete(row);
    const int listed = ZemvoDBObject::pendingReleaseCount();
    const qint64 releaseTime = row->releaseTime();
    QCOMPARE(releaseTime, m_base + 60);
    QVERIFY(!row->Save()); // released rows are never written, modified or not
    m_clock.set(m_base + 5);
    ZemvoDBObject::deferredDelete(row);
    QCOMPARE(ZemvoDBObject::pendingReleaseCount(), listed);
    QCOMPARE(row->releaseTime(), releaseTime);
}

void TestZemvoDBObject::deletionWaitsForReleaseAndSweepTime()
{
    bool first = false;
    ZemvoDBObject::deferredDelete(new Row([&] { first = true; })); // next sweep at +60
    m_clock.set(m_base + 60);
    ZemvoDBObject::deferredDelete(new Row);
    QVERIFY(!first); // neither the release time nor the sweep time has passed
    m_clock.set(m_base + 61);
    ZemvoDBObject::deferredDelete(new Row); // sweeps; next sweep at +121
    QVERIFY(first);

    bool second = false;
    m_clock.set(m_base + 100);
    ZemvoDBObject::deferredDelete(new Row([&] { second = true; })); // due after +160
    m_clock.set(m_base + 130);
    ZemvoDBObject::deferredDelete(new Row); // sweeps; next sweep at +190
    m_clock.set(m_base + 161);
    ZemvoDBObject::deferredDelete(new Row);
    QVERIFY(!second); // due, but the sweep waits for its minute
    m_clock.set(m_base + 191);
    ZemvoDBObject::deferredDelete(new Row);
    QVERIFY(second);
}

void TestZemvoDBObject::sweepCountsRowsAndAllowsNestedRelease()
{
    int destroyed = 0;
    bool nestedReleased = false;
    // A destructor that releases another row must not deadlock on the lock.
    ZemvoDBObject::deferredDelete(new Row([&] {
        ++destroyed;
        ZemvoDBObject::deferredDelete(new Row);
        nestedReleased = true;
    }));
    ZemvoDBObject::deferredDelete(new Row([&] { ++destroyed; }));
    ZemvoDBObject::deferredDelete(new Row([&] { ++destroyed; }));
    m_clock.set(m_base + 200);
    QtMessageHandler previous = qInstallMessageHandler(captureLog);
    ZemvoDBObject::deferredDelete(new Row);
    qInstallMessageHandler(previous);
    QCOMPARE(destroyed, 3);
    QVERIFY(nestedReleased);
    QCOMPARE(g_logLines, QStringList{QStringLiteral("3 DB Objects reaped")});
}

QTEST_GUILESS_MAIN(TestZemvoDBObject)
#include "tst_ZemvoDBObject.moc"
