// Background shredding on the worker's own thread, in a folder of the
// normal temporary file system: its rate on a clock of the test's own, its
// bounds, and how it ends. Nothing here starts a super shred: that fills the
// whole volume, so it only ever runs on the small volumes of
// tst_ZemvoShredderVolume.
#include "ZemvoDataDirectories.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"
#include "ZemvoShredderThread.h"

#include <QDir>
#include <QFile>

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {
using Worker = ZemvoShredderThread;

QStringList fillFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The background pause on the test's clock: a wait moves the clock by its
// length at once until the clock would pass the limit; there time stands
// still and the wait lasts until a stop or a sign-out wakes the loop. Every
// wait notes when the number of fill files changed.
class SliceClock
{
public:
    struct Change {
        qint64 ms;
        int files;
        bool operator==(const Change &o) const { return ms == o.ms && files == o.files; }
    };

    SliceClock(const QString &folder, qint64 limitMs)
    {
        const std::lock_guard<std::mutex> locker(s_mutex);
        s_folder = folder;
        s_limitMs = limitMs;
        s_nowMs = 0;
        s_waits = 0;
        s_changes.clear();
        Worker::setPauseWait(&SliceClock::wait);
    }
    ~SliceClock() { Worker::setPauseWait(nullptr); }

    static qint64 now() { const std::lock_guard<std::mutex> locker(s_mutex); return s_nowMs; }
    static int waits() { const std::lock_guard<std::mutex> locker(s_mutex); return s_waits; }
    static QList<Change> changes() { const std::lock_guard<std::mutex> locker(s_mutex); return s_changes; }

private:
    static qint64 wait(QWaitCondition &wakeUp, QReadWriteLock &lock, qint64 ms)
    {
        {
            const std::lock_guard<std::mutex> locker(s_mutex);
            ++s_waits;
            const int files = fillFiles(s_folder).size();
            if (s_changes.isEmpty() || s_changes.last().files != files)
                s_changes.append({s_nowMs, files});
            if (s_nowMs + ms <= s_limitMs) {
                s_nowMs += ms;
                return ms;
            }
        }
        wakeUp.wait(&lock);
        return 0;
    }

    static inline std::mutex s_mutex;
    static inline QString s_folder;
    static inline qint64 s_limitMs = 0;
    static inline qint64 s_nowMs = 0;
    static inline int s_waits = 0;
    static inline QList<Change> s_changes;
};

// Returns once the shredder thread has run everything queued to it before
// (so only while no run keeps it busy).
void drainWorkerQueue(Worker *worker)
{
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);
}

bool isAllZeros(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray zeros(1 << 20, '\0');
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block != zeros.left(block.size()))
            return false;
    }
    return true;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}
}

class TestZemvoShredder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void backgroundWritesAtTheIntensityRate_data();
    void backgroundWritesAtTheIntensityRate();
    void backgroundKeepsAtMostTenFiles();
    void noBackgroundRunWithoutIntensityOrSignIn_data();
    void noBackgroundRunWithoutIntensityOrSignIn();
    void stopAndSignOutEndThePause_data();
    void stopAndSignOutEndThePause();

private:
    Worker *worker() const { return m_service->worker(); }
    QString folder() const { return getShredderDir().absolutePath(); }

    QTemporaryDir m_data;
    std::unique_ptr<ZemvoShredderService> m_service;
    ZemvoCore::ZemvoSession::Ptr m_session;
};

void TestZemvoShredder::initTestCase()
{
    QVERIFY(m_data.isValid());
    setupDataDirectories(m_data.path());
}

void TestZemvoShredder::init()
{
    m_service = std::make_unique<ZemvoShredderService>(10);
    m_session = ZemvoCore::ZemvoSession::createDefault();
}

void TestZemvoShredder::cleanup()
{
    if (m_service && worker())
        worker()->stopShred(false);
    m_service.reset();
    m_session.reset();
    ZemvoCore::ZemvoSession::closeSession(true);
    Worker::setPauseWait(nullptr);
}

// One 10 MiB file, then a pause of 10 / intensity minutes (in 100 ms
// slices, the count truncated in single precision) slept in one wait.
void TestZemvoShredder::backgroundWritesAtTheIntensityRate_data()
{
    QTest::addColumn<int>("intensity");
    QTest::addColumn<int>("boundedIntensity");
    QTest::addColumn<int>("slicesPerFile");
    QTest::newRow("10: one file a minute") << 10 << 10 << 600;
    QTest::newRow("1000: one file every 0.6 s") << 1000 << 1000 << 6;
    QTest::newRow("2000 is held at 1000") << 2000 << 1000 << 6;
    QTest::newRow("7: 857.14 slices truncate to 857") << 7 << 7 << 857;
    QTest::newRow("3: 2000 slices") << 3 << 3 << 2000;
}

void TestZemvoShredder::backgroundWritesAtTheIntensityRate()
{
    QFETCH(int, intensity);
    QFETCH(int, boundedIntensity);
    QFETCH(int, slicesPerFile);
    const qint64 period = qint64(slicesPerFile) * Worker::pauseSliceMs;
    SliceClock clock(folder(), 2 * period);

    worker()->startShredWithIntensity(intensity);
    QCOMPARE(worker()->intensity(), boundedIntensity);
    QTRY_COMPARE_WITH_TIMEOUT(SliceClock::changes().size(), 3, 30000);
    QTRY_COMPARE(SliceClock::now(), 2 * period);
    // Time stands at the limit, so no fourth file comes.
    const QList<SliceClock::Change> expected{{0, 1}, {period, 2}, {2 * period, 3}};
    QCOMPARE(SliceClock::changes(), expected);
    // Two whole pauses and the one that lasts: the thread is not woken in
    // between.
    QCOMPARE(SliceClock::waits(), 3);
    QCOMPARE(worker()->runState(), int(Worker::BackgroundRun));

    const QString first = folder() + "/aftemp0";
    QCOMPARE(QFileInfo(first).size(), qint64(Worker::chunkSize));
    QVERIFY(isAllZeros(first));
    QCOMPARE(modeOf(first), mode_t(0600));
    QCOMPARE(modeOf(folder()), mode_t(0700));

    QVERIFY(worker()->stopShred(false));
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    QCOMPARE(fillFiles(folder()), QStringList());
}

// The tenth file empties the folder; the next one is aftemp0 again.
void TestZemvoShredder::backgroundKeepsAtMostTenFiles()
{
    const qint64 period = 6 * Worker::pauseSliceMs;
    SliceClock clock(folder(), 11 * period);
    worker()->startShredWithIntensity(1000);
    QTRY_COMPARE_WITH_TIMEOUT(SliceClock::changes().size(), 12, 60000);
    QCOMPARE(SliceClock::now(), 11 * period);
    QList<int> counts;
    for (const SliceClock::Change &change : SliceClock::changes())
        counts << change.files;
    QCOMPARE(counts, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
    QCOMPARE(fillFiles(folder()), (QStringList{"aftemp0", "aftemp1"}));
}

void TestZemvoShredder::noBackgroundRunWithoutIntensityOrSignIn_data()
{
    QTest::addColumn<int>("intensity");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("intensity 0") << 0 << true;
    QTest::newRow("below 0 is held at 0") << -5 << true;
    QTest::newRow("nobody signed in") << 10 << false;
}

void TestZemvoShredder::noBackgroundRunWithoutIntensityOrSignIn()
{
    QFETCH(int, intensity);
    QFETCH(bool, signedIn);
    if (!signedIn) {
        m_session.reset();
        QVERIFY(ZemvoCore::ZemvoSession::closeSession(true));
    }
    SliceClock clock(folder(), 3600 * 1000);
    worker()->startShredWithIntensity(intensity);
    drainWorkerQueue(worker()); // the run has returned
    QCOMPARE(worker()->intensity(), qMax(0, intensity));
    QCOMPARE(worker()->runState(), int(Worker::Idle));
    QCOMPARE(SliceClock::waits(), 0);
    QCOMPARE(fillFiles(folder()), QStringList());
}

// On the real clock the pause after a file at intensity 10 lasts a minute;
// a stop wakes it, and so does the sign-out's note (the runtime's sign-out
// gives it). The files go with the run.
void TestZemvoShredder::stopAndSignOutEndThePause_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("stop") << false;
    QTest::newRow("sign-out") << true;
}

void TestZemvoShredder::stopAndSignOutEndThePause()
{
    QFETCH(bool, signOut);
    QVERIFY(worker()->startShred());
    QTRY_COMPARE(fillFiles(folder()), QStringList{"aftemp0"});
    QCOMPARE(worker()->runState(), int(Worker::BackgroundRun));
    if (signOut) {
        m_session.reset();
        QVERIFY(ZemvoCore::ZemvoSession::closeSession(true));
        worker()->noteSignedOut();
    } else {
        QVERIFY(worker()->stopShred(false));
    }
    QTRY_COMPARE_WITH_TIMEOUT(worker()->runState(), int(Worker::Idle), 2000);
    QCOMPARE(fillFiles(folder()), QStringList());
}

QTEST_GUILESS_MAIN(TestZemvoShredder)
#include "tst_ZemvoShredder.moc"
