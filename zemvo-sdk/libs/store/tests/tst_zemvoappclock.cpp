/*
 * Drives the application clock by hand and watches what the database worker does on each tick.
 * tickBy() advances a fake millisecond counter and queues a tick on the clock's worker; that turns
 * the elapsed time into whole seconds, and the database worker then runs an expiry pass and
 * announces it. The announcement lands in ExpiryLog, which the tests poll, because the work
 * happens on other threads. Login states, attachment cleanup and a few time helpers are tested on
 * the same fixture.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

#include "EnvironmentMgr.h"
#include "StoreTestSupport.h"
#include "ZemvoAppClock.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDBNames.h"
#include "ZemvoDatabaseService.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoDispatch.h"
#include "ZemvoUtil.h"

#include "MessageBody.pb.h"

#include <QSqlQuery>

using namespace StoreTest;

namespace {

// The time a pass was announced with, and the thread that announced it.
struct ExpiryRecord
{
    long time;
    QThread *thread;
};

// The expiry passes the database worker announced, filled on the thread
// that ran each.
class ExpiryLog
{
public:
    void add(ExpiryRecord r)
    {
        QMutexLocker lock(&m_mutex);
        m_records.append(r);
    }
    QVector<ExpiryRecord> records()
    {
        QMutexLocker lock(&m_mutex);
        // Returns a copy made under the lock, so the test can read it while a worker appends.
        return m_records;
    }
    // Takes the lock through records(). Locking m_mutex here as well would deadlock, since a
    // QMutex is not recursive by default.
    int count() { return records().size(); }

private:
    QMutex m_mutex;
    QVector<ExpiryRecord> m_records;
};

// Creates the file or truncates it. QFile closes it on return, so the byte is on file before a
// worker looks.
void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// A stored file message whose attachment is `guid`.
bool storeFileMessage(const QString &guid)
{
    // Needs an open store. The guid sits inside the serialised body, so the cleanup must parse
    // stored bodies to learn which files are in use.
    MessageBody body;
    body.mutable_file()->mutable_filemetadata()->set_guid(guid.toStdString());
    const std::string bytes = body.SerializeAsString();
    QSqlQuery insert(ZemvoDBAdapter::getDatabase());
    insert.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (6000, :body)")
                       .arg(ZemvoDBNames::Zemvo_Message, ZemvoDBNames::Message::type, ZemvoDBNames::Message::bodyData));
    // Bound as a byte array because serialised data may contain zero bytes.
    insert.bindValue(QStringLiteral(":body"), QByteArray::fromStdString(bytes));
    return insert.exec();
}

} // namespace

// Service, clock and expiry log are new for each test and data row, while m_dir is shared by them
// all. A test that puts files into the attachments folder therefore has to remove what is left of
// them.
class TestZemvoAppClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tickArithmetic_data();
    void tickArithmetic();
    void noExpiryWhileTheSessionCloses();
    void startStopAndSetTime();
    void startWithinTheServersSecond_data();
    void startWithinTheServersSecond();
    void realTimerTicks();
    void loginStateChangesOnce();
    void orphanedAttachmentsAreRemovedAtMostEveryTenMinutes();
    void filesLeftBehindAreRemovedLater();
    void attachmentsStayWithoutTheSwitchOrTheReferences_data();
    void attachmentsStayWithoutTheSwitchOrTheReferences();
    void dispatchAnnouncesExpiredMessages();
    void displayStrings();
    void bootTimeIsStable();

private:
    void tickBy(quint32 elapsedMs);
    QTemporaryDir m_dir;
    // Written by the test and read on the clock's thread, hence atomic; m_wallMs is atomic for the
    // same reason.
    std::atomic<quint32> m_fakeTick{0};
    std::unique_ptr<ZemvoDatabaseService> m_service;
    std::unique_ptr<ZemvoAppClock> m_clock;
    // Shared with the connected lambda, which keeps the log alive as long as the connection
    // exists.
    std::shared_ptr<ExpiryLog> m_expiries;
    std::atomic<qint64> m_wallMs{0};
    std::unique_ptr<EnvironmentMgr> m_environment;
};

void TestZemvoAppClock::initTestCase()
{
    LogCapture::instance().install();
    QVERIFY(m_dir.isValid());
    // Comes before init() creates the first service and clock, as the directory must be set while
    // no other thread exists.
    useDataDirectory(m_dir.path());
}

void TestZemvoAppClock::init()
{
    // 0xFFFFF000 is 4096 below 2^32, so a test whose ticks add up to 4096 ms or more crosses the
    // wrap.
    m_fakeTick = 0xFFFFF000u; // close to the wrap
    m_wallMs = 1700000000000;
    m_expiries = std::make_shared<ExpiryLog>();
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, true);
    m_service = std::make_unique<ZemvoDatabaseService>();
    std::shared_ptr<ExpiryLog> log = m_expiries;
    // The direct connection runs the lambda on the emitting thread, so currentThread() names the
    // thread that did the pass. A queued one would hide where it ran.
    connect(m_service->worker(), &ZemvoDatabaseThread::signalExpirationsProcessed, m_service->worker(),
            [log](long time) { log->add({time, QThread::currentThread()}); }, Qt::DirectConnection);
    // Replaces the time of day for the worker, so the ten-minute rule can be tested without
    // waiting.
    m_service->worker()->setWallClock([this] { return m_wallMs.load(); });
    // A long interval: the test drives every tick itself.
    m_clock = std::make_unique<ZemvoAppClock>(1000, 1, 3600000, m_service.get(), [this] { return m_fakeTick.load(); });
    // The timer starts on the worker's own thread, so it may not run yet when the constructor
    // returns. Clearing the log afterwards drops lines from the start-up.
    QTRY_VERIFY(m_clock->worker()->isRunning());
    LogCapture::instance().clear();
}

void TestZemvoAppClock::cleanup()
{
    // The flag is static and outlives the clock, so a test that failed before resetting it would
    // otherwise silence expiry in the next one.
    ZemvoAppClockWorker::setSessionClosing(false);
    // The clock goes first because it was given a pointer to the service.
    m_clock.reset();
    m_service.reset();
    m_environment.reset();
    ZemvoDBAdapter::closeDatabase();
}

void TestZemvoAppClock::tickBy(quint32 elapsedMs)
{
    // Advanced before the tick is queued, so the tick sees the new value; the unsigned addition
    // wraps as the real counter would. Wait for a tick's effect before calling again, or the first
    // tick may already see both steps.
    m_fakeTick += elapsedMs;
    QMetaObject::invokeMethod(m_clock->worker(), "tick", Qt::QueuedConnection);
}

void TestZemvoAppClock::tickArithmetic_data()
{
    QTest::addColumn<QList<quint32>>("elapsed");
    QTest::addColumn<QList<long>>("times");
    // All rows fit one sum: 1000 plus (total elapsed ms + 25) / 1000, rounded down.
    QTest::newRow("on time") << QList<quint32>{1000, 1000, 1000} << QList<long>{1001, 1002, 1003};
    QTest::newRow("20 ms early still a second") << QList<quint32>{980} << QList<long>{1001};
    QTest::newRow("25 ms early still a second") << QList<quint32>{975} << QList<long>{1001};
    // 974 + 25 is 999, one short of a second.
    QTest::newRow("26 ms early is none") << QList<quint32>{974} << QList<long>{1000};
    // 3500 ms gives 3 seconds and leaves 500; with the next 1999 that is 2499, so 2 more.
    QTest::newRow("late tick counts whole seconds") << QList<quint32>{3500, 1999} << QList<long>{1003, 1005};
    QTest::newRow("late ticks add up their remainders")
        << QList<quint32>{1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040,
                          1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040, 1040}
        << QList<long>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013,
                       1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1026};
    QTest::newRow("an early second is not counted twice") << QList<quint32>{980, 1000, 1000} << QList<long>{1001, 1002, 1003};
    // The first 975 is taken as a second, 25 ms in advance. The second tick brings the total to
    // 1950, or 1975 with the allowance, so the clock stays at 1001; then 2925 gives 1002 and 3900
    // gives 1003.
    QTest::newRow("early ticks wait for the second they took") << QList<quint32>{975, 975, 975, 975}
                                                                  << QList<long>{1001, 1001, 1002, 1003};
    // The step is 5096 ms, which takes the counter past 2^32 to 1000. Unsigned subtraction still
    // yields 5096, hence 5 seconds.
    QTest::newRow("across the counter wrap") << QList<quint32>{0x1000u + 1000u} << QList<long>{1005};
}

void TestZemvoAppClock::tickArithmetic()
{
    QFETCH(QList<quint32>, elapsed);
    QFETCH(QList<long>, times);
    for (int i = 0; i < elapsed.size(); ++i) {
        tickBy(elapsed.at(i));
        // Waits for this tick's pass before the next one is sent. A pass is expected even when the
        // clock did not move, as with 974 ms.
        QTRY_COMPARE(m_expiries->count(), i + 1);
        QCOMPARE(m_clock->currentTime(), times.at(i));
        const ExpiryRecord r = m_expiries->records().last();
        QCOMPARE(r.time, times.at(i));
        QCOMPARE(r.thread, m_service->workerThread()); // expiry runs on the database worker
    }
    QCOMPARE(m_expiries->count(), elapsed.size()); // once per tick
}

void TestZemvoAppClock::noExpiryWhileTheSessionCloses()
{
    QSignalSpy ticked(m_clock->worker(), &ZemvoAppClockWorker::ZemvoAppClockWorkerDidTick);
    ZemvoAppClockWorker::setSessionClosing(true);
    tickBy(2000);
    // No pass will come to wait for, so the worker's own tick signal shows that the tick was
    // handled.
    QTRY_COMPARE(ticked.count(), 1);
    QCOMPARE(m_clock->currentTime(), 1002L);
    ZemvoAppClockWorker::setSessionClosing(false);
    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 1);
    // The clock went on to 1002 while closing, but the first pass on record carries 1003: the
    // suppressed one is skipped, not made up for later.
    QCOMPARE(m_expiries->records().first().time, 1003L);
}

void TestZemvoAppClock::startStopAndSetTime()
{
    ZemvoAppClockWorker *worker = m_clock->worker();
    // A blocking queued call returns after the slot has run on the worker's thread, so the checks
    // need no polling. Starting a running timer must do nothing, not even log.
    QMetaObject::invokeMethod(worker, "starttimer", Qt::BlockingQueuedConnection); // already running
    QCOMPARE(LogCapture::instance().count(QStringLiteral("CLOCK")), 0);
    QMetaObject::invokeMethod(worker, "setcurrenttime", Qt::BlockingQueuedConnection, Q_ARG(long, 5000));
    // Setting the time on a running clock restarts the timer, so the new second begins at that
    // moment.
    QCOMPARE(LogCapture::instance().lines(), QStringList({"CLOCK STOP", "CLOCK START"}));
    QCOMPARE(m_clock->currentTime(), 5000L);
    QMetaObject::invokeMethod(worker, "stoptimer", Qt::BlockingQueuedConnection);
    QVERIFY(!worker->isRunning());
    LogCapture::instance().clear();
    QMetaObject::invokeMethod(worker, "setcurrenttime", Qt::BlockingQueuedConnection, Q_ARG(long, 7000));
    // On a stopped clock there is nothing to stop, and setting the time starts it.
    QCOMPARE(LogCapture::instance().lines(), QStringList({"CLOCK START"}));
    QVERIFY(worker->isRunning());
    tickBy(1000);
    QTRY_COMPARE(m_clock->currentTime(), 7001L);
}

void TestZemvoAppClock::startWithinTheServersSecond_data()
{
    QTest::addColumn<qint64>("nowMs");  // this computer's clock at the start
    QTest::addColumn<int>("into");      // how far into the server's second
    QTest::addColumn<quint32>("firstTick");
    QTest::addColumn<long>("time");     // the clock after the first tick
    // The server said 5000; its second 5000 began 600 ms ago here.
    QTest::newRow("600 ms in: the next second comes 400 ms later") << qint64(5000600) << 600 << 400u << 5001L;
    // 600 + 300 is 900 ms, below the 975 at which a second is counted, so the clock stays at 5000.
    QTest::newRow("600 ms in: not 300 ms later") << qint64(5000600) << 600 << 300u << 5000L;
    QTest::newRow("at the turn: a whole second") << qint64(5000000) << 0 << 1000u << 5001L;
    // The offset may exceed a second: 1300 + 800 is 2100 ms, so the first tick moves the clock by
    // 2.
    QTest::newRow("already in the next second here") << qint64(5001300) << 1300 << 800u << 5002L;
    // This computer's clock disagrees with the server: it is not used.
    QTest::newRow("two seconds ahead") << qint64(5002000) << 0 << 400u << 5000L;
    QTest::newRow("behind the server") << qint64(4999900) << 0 << 400u << 5000L;
}

// A server time in whole seconds is placed within its second by this
// computer's clock when the two agree, so the application clock turns
// over with the server's instead of up to a second later.
void TestZemvoAppClock::startWithinTheServersSecond()
{
    QFETCH(qint64, nowMs);
    QFETCH(int, into);
    QFETCH(quint32, firstTick);
    QFETCH(long, time);
    QCOMPARE(ZemvoAppClockWorker::msIntoSecond(5000, nowMs), into);
    QMetaObject::invokeMethod(m_clock->worker(), "setcurrenttimeAt", Qt::BlockingQueuedConnection, Q_ARG(long, 5000),
                              Q_ARG(int, into));
    // The offset does not show at once, even at 1300 ms; it is counted in with the first tick.
    QCOMPARE(m_clock->currentTime(), 5000L);
    tickBy(firstTick);
    QTRY_COMPARE(m_expiries->count(), 1);
    QCOMPARE(m_clock->currentTime(), time);
    // Only the first second is shortened.
    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 2);
    // The offset is used up once. In the 600 ms case the total goes from 1000 to 2000, so exactly
    // one more second follows.
    QCOMPARE(m_clock->currentTime(), time + 1);
}

void TestZemvoAppClock::realTimerTicks()
{
    ZemvoDatabaseService service;
    // Uses the real timer at 20 ms and the built-in tick source. Real timing varies, so the checks
    // set lower bounds and no exact times.
    ZemvoAppClock clock(100, 1, 20, &service);
    QSignalSpy ticked(clock.worker(), &ZemvoAppClockWorker::ZemvoAppClockWorkerDidTick);
    QTRY_VERIFY(ticked.count() >= 3);
    QVERIFY(clock.currentTime() >= 100);
}

void TestZemvoAppClock::loginStateChangesOnce()
{
    QSignalSpy states(m_service.get(), &ZemvoDatabaseService::signalState);
    QCOMPARE(m_service->state(), ZemvoServiceStates::Started);
    emit m_service->signalLogout(); // not logged in: ignored
    emit m_service->signalLogin();
    emit m_service->signalLogin();
    // The ignored logout and the repeated login must not add entries, so one state change is
    // expected from three signals.
    QTRY_COMPARE(states.count(), 1);
    QCOMPARE(states.first().first().toInt(), int(ZemvoServiceStates::LoggedIn));
    QCOMPARE(m_service->state(), ZemvoServiceStates::LoggedIn);
    emit m_service->signalLogout();
    emit m_service->signalLogout();
    emit m_service->signalLogin();
    // Two more changes come from these three signals, logout and login, as the second logout has
    // no effect.
    QTRY_COMPARE(states.count(), 3);
    QCOMPARE(states.at(1).first().toInt(), int(ZemvoServiceStates::LoggedOut));
    QCOMPARE(states.at(2).first().toInt(), int(ZemvoServiceStates::LoggedIn));
    QCOMPARE(m_service->worker()->loginState(), int(ZemvoDatabaseThread::LoggedIn));
}

void TestZemvoAppClock::orphanedAttachmentsAreRemovedAtMostEveryTenMinutes()
{
    const QDir &folder = getAttachmentsDir();
    for (const QString &name : {QStringLiteral("kept"), QStringLiteral("orphan"), QStringLiteral("upload_tmp")})
        touch(folder.filePath(name));
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QVERIFY(storeFileMessage(QStringLiteral("kept")));
    m_environment->setEnableCleanAttachments(true);
    // The list and its mutex are shared pointers captured by value, because the connection lasts
    // until cleanup() destroys the worker, after this function's locals are gone.
    auto removed = std::make_shared<QStringList>();
    auto removedMutex = std::make_shared<QMutex>();
    connect(m_service->worker(), &ZemvoDatabaseThread::signalAttachmentUnused, m_service->worker(),
            [removed, removedMutex](const QString &name) {
                QMutexLocker lock(removedMutex.get());
                removed->append(name);
            }, Qt::DirectConnection);

    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 1);
    // Looked at right after the pass is announced, so the removal has to be finished before the
    // signal is sent.
    QVERIFY(!folder.exists(QStringLiteral("orphan")));
    QVERIFY(folder.exists(QStringLiteral("kept")));
    // No message refers to this file either, yet it must stay.
    QVERIFY(folder.exists(QStringLiteral("upload_tmp")));
    {
        QMutexLocker lock(removedMutex.get());
        QCOMPARE(*removed, QStringList{QStringLiteral("orphan")});
    }

    touch(folder.filePath(QStringLiteral("later")));
    // One millisecond short of the interval, counted from the check in the first pass.
    m_wallMs += ZemvoDatabaseThread::attachmentCheckIntervalMs - 1;
    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 2);
    QVERIFY(folder.exists(QStringLiteral("later"))); // within ten minutes: no check
    // Now the interval has passed exactly, which is enough for the next check.
    m_wallMs += 1;
    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 3);
    QVERIFY(!folder.exists(QStringLiteral("later")));
    // Three passes but two checks: the second pass must not even start looking.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("Checking for unused message attachments:")), 2);
    QFile::remove(folder.filePath(QStringLiteral("kept")));
    QFile::remove(folder.filePath(QStringLiteral("upload_tmp")));
}

// Files whose removal failed wait in the files table; the signed-in
// database worker removes them at a later tick, but never a file outside
// the data location.
void TestZemvoAppClock::filesLeftBehindAreRemovedLater()
{
    QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    QSignalSpy states(m_service.get(), &ZemvoDatabaseService::signalState);
    emit m_service->signalLogin();
    // The login has to reach the service before the tick, since the removal is done for a
    // signed-in worker.
    QTRY_COMPARE(states.count(), 1);
    const QString inside = getAttachmentsDir().filePath(QStringLiteral("left-behind_tmp"));
    touch(inside);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("not-ours"));
    touch(outside);
    const QString gone = getAttachmentsDir().filePath(QStringLiteral("already-gone"));
    for (const QString &path : {inside, outside, gone})
        ZemvoDBFilesTable::addEntry(path, 0);
    tickBy(1000);
    QTRY_COMPARE(m_expiries->count(), 1);
    QVERIFY(!QFile::exists(inside));
    QVERIFY(QFile::exists(outside));
    // The removed file and the one that was already gone both leave the table; the one outside
    // stays listed and on disk.
    QCOMPARE(ZemvoDBFilesTable::getEntries(0), QStringList{outside});
}

void TestZemvoAppClock::attachmentsStayWithoutTheSwitchOrTheReferences_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("storeOpen");
    QTest::newRow("switch off") << false << true;
    // With no store open the worker cannot tell which files are referenced. It must then keep them
    // all, as taking "nothing readable" for "nothing used" would delete attachments still needed.
    QTest::newRow("stored messages unreadable") << true << false;
}

void TestZemvoAppClock::attachmentsStayWithoutTheSwitchOrTheReferences()
{
    QFETCH(bool, enabled);
    QFETCH(bool, storeOpen);
    const QDir &folder = getAttachmentsDir();
    touch(folder.filePath(QStringLiteral("orphan")));
    if (storeOpen)
        QVERIFY(ZemvoDBAdapter::initializeDB(secret(keyHex), nullptr));
    m_environment->setEnableCleanAttachments(enabled);
    tickBy(1000);
    // The finished pass shows that the worker had its chance to delete, so the file below was kept
    // on purpose and not just not reached yet.
    QTRY_COMPARE(m_expiries->count(), 1);
    QVERIFY(folder.exists(QStringLiteral("orphan")));
    QFile::remove(folder.filePath(QStringLiteral("orphan")));
}

void TestZemvoAppClock::dispatchAnnouncesExpiredMessages()
{
    QSignalSpy spy(ZemvoCore::ZemvoDispatch::instance(), &ZemvoCore::ZemvoDispatch::signalMessageExpired);
    ZemvoCore::ZemvoDispatch::instance()->messageExpired(QStringLiteral("msg-1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("msg-1"));
    // init() cleared the log, so the single line comes from this call.
    QCOMPARE(LogCapture::instance().count(QStringLiteral("Expiring msg-1")), 1);
}

void TestZemvoAppClock::displayStrings()
{
    // Taken once and passed in, so "Today" and "Yesterday" stay right even if midnight passes
    // during the test.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    // Expected texts are built from the system locale, so the test does not depend on one
    // language. Lower-casing turns an AP marker into ap, which prints am or pm in small letters.
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat).toLower();
    const QDateTime today(now.date(), QTime(9, 5));
    QCOMPARE(ZemvoUtil::dateTimeDisplayString(today.toSecsSinceEpoch(), now),
             QStringLiteral("Today, ") + locale.toString(QTime(9, 5), timeFormat));
    const QDateTime yesterday(now.date().addDays(-1), QTime(23, 59));
    QCOMPARE(ZemvoUtil::dateTimeDisplayString(yesterday.toSecsSinceEpoch(), now),
             QStringLiteral("Yesterday, ") + locale.toString(QTime(23, 59), timeFormat));
    const QDateTime lastYear(now.date().addYears(-1), QTime(15, 30));
    // Only the trailing marker is changed here. Lower-casing the whole format would turn M, the
    // month, into m, the minutes.
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    if (format.endsWith(QLatin1String("AP")))
        format = format.left(format.size() - 2) + QStringLiteral("ap");
    const QString old = ZemvoUtil::dateTimeDisplayString(lastYear.toSecsSinceEpoch(), now);
    QCOMPARE(old, locale.toString(lastYear, format));
    QVERIFY(!old.endsWith(QLatin1String("PM")));
}

void TestZemvoAppClock::bootTimeIsStable()
{
    const qint64 first = getSystemBootTime();
    const qint64 second = getSystemBootTime();
    // One second of slack covers a second turning over between the two reads.
    QVERIFY(qAbs(second - first) <= 1);
    QVERIFY(first <= currentUnixTime());
    QVERIFY(qAbs(qint64(currentUnixTime()) - QDateTime::currentSecsSinceEpoch()) <= 1);
}

QTEST_GUILESS_MAIN(TestZemvoAppClock)
#include "tst_zemvoappclock.moc"
