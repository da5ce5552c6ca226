// The super shred on a small ext4 volume of its own (loop-mounted in a
// private mount namespace): it fills the free space, reports its progress,
// removes its fill files and gives the free space back; bytes of a deleted
// file are gone from the device afterwards; cancels, full and read-only
// volumes and unusable folders end the run cleanly with one report.
//
// Mounting needs root or CAP_SYS_ADMIN and loop devices; without them the
// whole test is skipped, saying why. Where they are present, a failing
// mkfs or mount fails the test.
#include "LoopVolume.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSession.h"
#include "ZemvoShredderService.h"
#include "ZemvoShredderThread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Worker = ZemvoShredderThread;

constexpr int kVolumeMiB = 48; // about 39 MiB free: four fill files, the last one short

QList<int> percents(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toInt();
    return values;
}

bool strictlyIncreasing(const QList<int> &values)
{
    for (int i = 1; i < values.size(); ++i)
        if (values[i] <= values[i - 1])
            return false;
    return true;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// True when every byte of the file has a place on the device: no extent is
// still waiting in the page cache for its blocks (delayed allocation), and
// the extents cover the whole file. Asked without syncing first.
bool isOnTheDevice(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr unsigned maxExtents = 64;
    QByteArray buffer(int(sizeof(fiemap) + maxExtents * sizeof(fiemap_extent)), '\0');
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = maxExtents;
    const bool asked = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    if (!asked || map->fm_mapped_extents == 0 || map->fm_mapped_extents >= maxExtents)
        return false;
    quint64 covered = 0;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
        const fiemap_extent &extent = map->fm_extents[i];
        if (extent.fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_UNWRITTEN))
            return false;
        covered += extent.fe_length;
    }
    return covered >= quint64(st.st_size);
}

// The spies of one super shred, on this (the service's) thread.
struct RunSpies {
    explicit RunSpies(ZemvoShredderService *service)
        : percent(service, &ZemvoShredderService::signalPercentComplete)
        , completed(service, &ZemvoShredderService::signalShredCompleted)
        , canceled(service, &ZemvoShredderService::signalShredCanceled)
    {
    }
    int ends() const { return completed.count() + canceled.count(); }

    QSignalSpy percent;
    QSignalSpy completed;
    QSignalSpy canceled;
};
}

class TestZemvoShredderVolume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void superShredFillsTheFreeSpaceAndGivesItBack();
    void deletedBytesAreGoneFromTheDevice();
    void cancelStopsWithinOneChunk();
    void endsCleanlyWithOneReport_data();
    void endsCleanlyWithOneReport();
    void superShredPausesBackgroundShredding();

private:
    Worker *worker() const { return m_service->worker(); }
    QString shredderFolder() const { return getShredderDir().absolutePath(); }
    QStringList fillFilesOnTheVolume() const;
    // Waits for the end of a run and for the worker to be idle again, then
    // lets every relayed signal arrive.
    void waitForTheEnd(const RunSpies &spies) const;

    std::unique_ptr<LoopVolume> m_volume;
    std::unique_ptr<ZemvoShredderService> m_service;
};

void TestZemvoShredderVolume::initTestCase()
{
    const QString reason = LoopVolume::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot loop-mount a test volume here, so the super shred is not run: ")
                         + reason));
}

void TestZemvoShredderVolume::init()
{
    m_volume = std::make_unique<LoopVolume>(kVolumeMiB);
    QVERIFY2(m_volume->isMounted(), qPrintable(m_volume->error()));
    setupDataDirectories(m_volume->mountPoint() + "/data");
    QVERIFY(QDir(shredderFolder()).exists());
    m_service = std::make_unique<ZemvoShredderService>(10);
}

void TestZemvoShredderVolume::cleanup()
{
    m_service.reset();
    ZemvoCore::ZemvoSession::closeSession(true);
    m_volume.reset();
}

QStringList TestZemvoShredderVolume::fillFilesOnTheVolume() const
{
    QStringList found;
    QDirIterator it(m_volume->mountPoint(), {"aftemp*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

void TestZemvoShredderVolume::waitForTheEnd(const RunSpies &spies) const
{
    QTRY_VERIFY_WITH_TIMEOUT(spies.ends() >= 1, 60000);
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    QCoreApplication::processEvents(); // a second report would be queued by now
}

void TestZemvoShredderVolume::superShredFillsTheFreeSpaceAndGivesItBack()
{
    const qint64 before = m_volume->bytesAvailable();
    QVERIFY(before > 3 * qint64(Worker::chunkSize));
    // On the shredder thread, as each percentage goes out.
    struct Seen {
        int percent;
        qint64 available;
        int files;
    };
    QList<Seen> seen;
    mode_t fillFileMode = 0;
    QStringList cachedOnly; // fill files whose bytes had not reached the device
    connect(worker(), &Worker::signalPercentComplete, worker(), [&](int percent) {
        const QString latest = shredderFolder() + "/aftemp" + QString::number(seen.size());
        if (!isOnTheDevice(latest))
            cachedOnly << latest;
        if (seen.isEmpty())
            fillFileMode = modeOf(latest);
        seen << Seen{percent, m_volume->bytesAvailable(), int(fillFilesOnTheVolume().size())};
    }, Qt::DirectConnection);
    RunSpies spies(m_service.get());

    worker()->startSuperShred();
    waitForTheEnd(spies);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(spies.completed.count(), 1);
    QCOMPARE(spies.canceled.count(), 0);

    const QList<int> reported = percents(spies.percent);
    QVERIFY2(reported.size() >= 3, qPrintable(QString::number(reported.size())));
    QVERIFY(strictlyIncreasing(reported));
    QVERIFY(reported.first() > 0);
    QCOMPARE(reported.last(), 100);
    QCOMPARE(seen.size(), reported.size());
    for (int i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].percent, reported[i]); // relayed in order
        QCOMPARE(seen[i].files, i + 1);         // one more fill file per report
    }
    QVERIFY2(seen.last().available < 1 << 20, qPrintable(QString::number(seen.last().available)));
    QCOMPARE(fillFileMode, mode_t(0600));
    QCOMPARE(cachedOnly, QStringList());

    QCOMPARE(fillFilesOnTheVolume(), QStringList());
    QCOMPARE(m_volume->bytesAvailable(), before);
}

void TestZemvoShredderVolume::deletedBytesAreGoneFromTheDevice()
{
    const QByteArray marker = "deleted-message-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QString secret = getAttachmentsDir().absoluteFilePath("conversation-export.txt");
    {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray content;
        while (content.size() < 1 << 20)
            content += marker + '\n';
        QCOMPARE(file.write(content), qint64(content.size()));
        QVERIFY(file.flush());
        QCOMPARE(::fsync(file.handle()), 0);
    }
    QVERIFY(QFile::remove(secret));
    m_volume->bytesAvailable(); // writes the volume back to its image
    QVERIFY2(m_volume->imageContains(marker), "the deleted file's bytes must still be on the device before the shred");

    RunSpies spies(m_service.get());
    worker()->startSuperShred();
    waitForTheEnd(spies);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(spies.completed.count(), 1);
    m_service.reset();
    QVERIFY2(m_volume->unmount(), qPrintable(m_volume->error()));
    QVERIFY(!m_volume->imageContains(marker));
}

// Cancelled from this thread while the worker writes: it finishes no
// further chunk (a percentage goes out between two chunks, so at most the
// one already on its way can follow the cancel).
void TestZemvoShredderVolume::cancelStopsWithinOneChunk()
{
    const qint64 before = m_volume->bytesAvailable();
    std::atomic_bool cancelled{false};
    std::atomic_int reportsAfterCancel{0};
    connect(worker(), &Worker::signalPercentComplete, worker(), [&] {
        if (cancelled)
            ++reportsAfterCancel;
    }, Qt::DirectConnection);
    RunSpies spies(m_service.get());
    connect(m_service.get(), &ZemvoShredderService::signalPercentComplete, this, [&] {
        if (cancelled)
            return;
        worker()->cancelSuperShred();
        cancelled = true;
    });

    worker()->startSuperShred();
    waitForTheEnd(spies);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(cancelled);
    QCOMPARE(spies.canceled.count(), 1);
    QCOMPARE(spies.completed.count(), 0);
    QVERIFY2(reportsAfterCancel <= 1, qPrintable(QString::number(reportsAfterCancel)));
    QVERIFY(!percents(spies.percent).contains(100));
    QCOMPARE(fillFilesOnTheVolume(), QStringList());
    QCOMPARE(m_volume->bytesAvailable(), before);
}

namespace {
enum class Setup { FullVolume, LessThanAChunkFree, ReadOnlyVolume, FolderIsAFile, CancelDuringTheLastChunk };
}
Q_DECLARE_METATYPE(Setup)

void TestZemvoShredderVolume::endsCleanlyWithOneReport_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("completes");
    QTest::newRow("full volume") << Setup::FullVolume << true;
    QTest::newRow("less than a chunk free") << Setup::LessThanAChunkFree << true;
    QTest::newRow("read-only volume") << Setup::ReadOnlyVolume << false;
    QTest::newRow("the folder is a file") << Setup::FolderIsAFile << false;
    QTest::newRow("cancel during the last chunk") << Setup::CancelDuringTheLastChunk << false;
}

void TestZemvoShredderVolume::endsCleanlyWithOneReport()
{
    QFETCH(Setup, setup);
    QFETCH(bool, completes);
    switch (setup) {
    case Setup::FullVolume:
        QVERIFY(m_volume->occupyAllBut(0));
        break;
    case Setup::LessThanAChunkFree:
        QVERIFY(m_volume->occupyAllBut(3 << 20));
        break;
    case Setup::ReadOnlyVolume:
        QVERIFY2(m_volume->remountReadOnly(), qPrintable(m_volume->error()));
        break;
    case Setup::FolderIsAFile: {
        QVERIFY(QDir(shredderFolder()).removeRecursively());
        QFile file(shredderFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Setup::CancelDuringTheLastChunk:
        // Between two chunks, on the shredder thread: when less than a
        // chunk is left, the next one is the last.
        connect(worker(), &Worker::signalPercentComplete, worker(), [this] {
            if (m_volume->bytesAvailable() < Worker::chunkSize)
                worker()->cancelSuperShred();
        }, Qt::DirectConnection);
        break;
    }
    const qint64 before = m_volume->bytesAvailable();
    RunSpies spies(m_service.get());

    worker()->startSuperShred();
    waitForTheEnd(spies);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(spies.completed.count(), completes ? 1 : 0);
    QCOMPARE(spies.canceled.count(), completes ? 0 : 1);
    const QList<int> reported = percents(spies.percent);
    QVERIFY(strictlyIncreasing(reported));
    if (completes && before > 0)
        QCOMPARE(reported.last(), 100);
    if (!completes)
        QVERIFY(!reported.contains(100));
    QCOMPARE(fillFilesOnTheVolume(), QStringList());
    QCOMPARE(m_volume->bytesAvailable(), before);
}

// Background shredding pauses for a super shred and resumes afterwards.
void TestZemvoShredderVolume::superShredPausesBackgroundShredding()
{
    const qint64 before = m_volume->bytesAvailable();
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::createDefault();
    worker()->startShredWithIntensity(10);
    QTRY_COMPARE(QDir(shredderFolder()).entryList(QDir::Files), QStringList{"aftemp0"});
    QCOMPARE(worker()->runState(), int(Worker::BackgroundRun));
    RunSpies spies(m_service.get());

    worker()->startSuperShred(); // returns once the background run has ended
    QVERIFY(worker()->runState() != Worker::BackgroundRun);
    QTRY_COMPARE_WITH_TIMEOUT(spies.completed.count(), 1, 60000);
    QTRY_COMPARE(worker()->runState(), int(Worker::BackgroundRun));
    QTRY_COMPARE(QDir(shredderFolder()).entryList(QDir::Files), QStringList{"aftemp0"});
    QCOMPARE(spies.canceled.count(), 0);

    QVERIFY(worker()->stopShred(false));
    QTRY_COMPARE(worker()->runState(), int(Worker::Idle));
    QCOMPARE(fillFilesOnTheVolume(), QStringList());
    QCOMPARE(m_volume->bytesAvailable(), before);
}

QTEST_GUILESS_MAIN(TestZemvoShredderVolume)
#include "tst_ZemvoShredderVolume.moc"
