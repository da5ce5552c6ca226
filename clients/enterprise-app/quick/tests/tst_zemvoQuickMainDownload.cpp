// The sign-in download's progress through the front controller, with the
// rate kept in a signed-in user's preferences: the dialog's percentage and
// remaining-time texts, no dialog for small downloads, the running mean of
// the rate, and the list's attaching state going off 250 ms after the end.
#include "ConvoListTestSupport.h"

#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "zemvoQuickMain.h"

#include <QSignalSpy>
#include <QtTest>

// Each test gets a new front controller and dashboard over one settings store that stays open for
// the whole run. The tests call the download slots by hand, so the counts and rates are plain
// arguments and nothing is fetched.
class tst_ZemvoQuickMainDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void remainingTimeTexts_data();
    void remainingTimeTexts();
    void progressOfALargeDownload();
    void smallDownloadsShowNoDialog();
    void fastDownloadsMakeTheMean();

private:
    // Declared first and so destroyed last: the controller is given plain pointers to these
    // settings and to the dashboard, and both must outlive it. cleanup() keeps the same order.
    ConvoListTest::Store m_store;
    std::unique_ptr<DashboardData> m_dashboard;
    std::unique_ptr<zemvoQuickMain> m_quick;
};

void tst_ZemvoQuickMainDownload::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
}

void tst_ZemvoQuickMainDownload::init()
{
    // The store outlives a single test, so a rate left by one would reach the next:
    // smallDownloadsShowNoDialog ends with a rate of 500, while fastDownloadsMakeTheMean has to
    // start from 250 with nothing counted.
    m_store.settings->setMessageDownloadRate(250);
    m_store.settings->setMessageDownloadRateCounter(0);
    m_dashboard = std::make_unique<DashboardData>();
    m_quick = std::make_unique<zemvoQuickMain>(nullptr, m_store.settings.get(), m_dashboard.get());
}

void tst_ZemvoQuickMainDownload::cleanup()
{
    m_quick.reset();
    m_dashboard.reset();
}

void tst_ZemvoQuickMainDownload::cleanupTestCase()
{
    m_store.close();
}

void tst_ZemvoQuickMainDownload::remainingTimeTexts_data()
{
    // The seconds left are (total - done) / rate, cut down to whole minutes: 22500 / 250 is 90 s,
    // and 1190 / 10 is 119 s, and both read 1 minute.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("19 s") << 6000 << 1200 << 250.0 << "Less than a minute remaining";
    // 15000 / 250 is exactly 60 s, which still reads as less than a minute.
    QTest::newRow("60 s") << 15100 << 100 << 250.0 << "Less than a minute remaining";
    QTest::newRow("90 s") << 22600 << 100 << 250.0 << "Estimated time 1 minute";
    QTest::newRow("119 s") << 1290 << 100 << 10.0 << "Estimated time 1 minute";
    QTest::newRow("120 s") << 30100 << 100 << 250.0 << "Estimated time 2 minutes";
    QTest::newRow("10 min") << 150100 << 100 << 250.0 << "Estimated time 10 minutes";
    // More done than announced leaves -100 to go, which must not turn into a negative time.
    QTest::newRow("all done") << 500 << 600 << 250.0 << "Less than a minute remaining";
}

void tst_ZemvoQuickMainDownload::remainingTimeTexts()
{
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(double, rate);
    QTEST(zemvoQuickMain::downloadTimeRemainingText(total, done, rate), "text");
}

void tst_ZemvoQuickMainDownload::progressOfALargeDownload()
{
    ConvoModelMgr *list = m_quick->convoModelMgr();
    m_quick->slotMessageDownloadStatusStart(6000);
    QVERIFY(list->isAttaching());
    // -1 means that no percentage is shown: a start with nothing counted yet does not bring one
    // up.
    QCOMPARE(m_dashboard->loginProgress(), -1);
    m_quick->slotMessageDownloadStatusUpdate(1200);
    QCOMPARE(m_dashboard->loginProgress(), 20);
    QCOMPARE(m_dashboard->loginProgressTimeRemaining(), QStringLiteral("Less than a minute remaining"));
    m_quick->slotMessageDownloadStatusUpdate(1203); // 20.05 %
    QCOMPARE(m_dashboard->loginProgress(), 20);
    m_quick->slotMessageDownloadStatusUpdate(1230); // 20.5 %: halves up
    QCOMPARE(m_dashboard->loginProgress(), 21);

    // Signed in again before the end: the count left over shows at once.
    m_quick->slotMessageDownloadStatusStart(4920);
    // The start keeps the earlier count of 1230, and 1230 of the new total 4920 is 25 %.
    QCOMPARE(m_dashboard->loginProgress(), 25);

    // Made after both starts, so it sees just the change to off at the end.
    QSignalSpy attaching(list, &ConvoModelMgr::attachingChanged);
    m_quick->slotMessageDownloadStatusEnd(40);
    QCOMPARE(m_dashboard->loginProgress(), -1);
    QVERIFY(list->isAttaching()); // for another 250 ms
    QTRY_VERIFY(!list->isAttaching());
    QCOMPARE(attaching.count(), 1);
}

void tst_ZemvoQuickMainDownload::smallDownloadsShowNoDialog()
{
    QSignalSpy progress(m_dashboard.get(), &DashboardData::loginProgressChanged);
    m_quick->slotMessageDownloadStatusStart(100);
    QVERIFY(m_quick->convoModelMgr()->isAttaching());
    m_quick->slotMessageDownloadStatusUpdate(50);
    m_quick->slotMessageDownloadStatusUpdate(100);
    m_quick->slotMessageDownloadStatusEnd(500);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(m_dashboard->loginProgressTimeRemaining(), QString());
    QTRY_VERIFY(!m_quick->convoModelMgr()->isAttaching());
}

// The stored default counts for nothing: the first fast download replaces
// it; slow ones leave the mean alone.
void tst_ZemvoQuickMainDownload::fastDownloadsMakeTheMean()
{
    // A rate of 50 is too slow to count, while the 100 further down is counted.
    m_quick->slotMessageDownloadStatusEnd(50);
    QCOMPARE(m_store.settings->messageDownloadRate(), 250.0);
    QCOMPARE(m_store.settings->messageDownloadRateCounter(), 0);
    m_quick->slotMessageDownloadStatusEnd(400);
    QCOMPARE(m_store.settings->messageDownloadRate(), 400.0);
    QCOMPARE(m_store.settings->messageDownloadRateCounter(), 1);
    m_quick->slotMessageDownloadStatusEnd(100);
    // (400 * 1 + 100) / 2 is 250, with the counter as the weight of the old mean. This happens to
    // equal the stored default, so the counter of 2 is what proves that the mean was updated.
    QCOMPARE(m_store.settings->messageDownloadRate(), 250.0);
    QCOMPARE(m_store.settings->messageDownloadRateCounter(), 2);
}

QTEST_MAIN(tst_ZemvoQuickMainDownload)
#include "tst_zemvoQuickMainDownload.moc"
