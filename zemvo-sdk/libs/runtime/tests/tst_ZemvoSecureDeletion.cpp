/*
 * Checks that deleting a file overwrites its content in place first, and that account reset and
 * age-based cleanup remove the right entries and leave the rest. The overwrite checks open a read
 * descriptor before the deletion: on Linux it keeps the unlinked file's blocks readable, so the
 * test can look at what was left in them. Expected sizes follow from writing whole blocks of 16384
 * bytes. Warnings are part of the checked behaviour, since an expected message that is not logged
 * fails the test.
 */
#include "FakeClock.h"
#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the file's first byte lies on the device (synced first), or -1 where
// the file system does not say (tmpfs, some overlays).
qint64 firstPhysicalByte(int fd)
{
    // The fiemap struct ends in an open array of extents, so the buffer holds the header and room
    // for one extent. alignas makes the cast below valid, and the zero fill covers the fields that
    // are not set here.
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
    auto *map = reinterpret_cast<struct fiemap *>(buffer);
    map->fm_start = 0;
    // One byte at offset 0 is enough to get the extent that holds the start of the file, so one
    // slot suffices.
    map->fm_length = 1;
    // A file just written may not have its place on the disk yet; syncing first settles it.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 1;
    // A refused call and an empty mapping both give -1, on which the caller skips the comparison
    // of places.
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents < 1)
        return -1;
    return qint64(map->fm_extents[0].fe_physical);
}

} // namespace

class TestZemvoSecureDeletion : public QObject
{
    Q_OBJECT

private slots:
    void overwritesBlocksInPlace_data();
    void overwritesBlocksInPlace();
    void emptyFileIsDeletedWithoutWriting();
    void missingFileReportsFailure();
    void pseudoRandomFallbackWritesWholeBlocks();
    void resetKeepsInstallationFiles_data();
    void resetKeepsInstallationFiles();
    void cleanupRemovesOnlyOldEntries();

private:
    static void write(const QString &path, const QByteArray &content)
    {
        // The file is flushed and closed when f leaves scope, so the content is complete before a
        // test opens its own descriptor.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
};

// A descriptor opened before the deletion still reaches the file's blocks
// after the name is gone: what it reads is what the overwrite left there.
void TestZemvoSecureDeletion::overwritesBlocksInPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("overwritten");
    // Sizes are rounded up to whole blocks: 1 becomes 16384, 16384 stays, and 16385 becomes 2 *
    // 16384 = 32768.
    QTest::newRow("one byte") << 1 << 16384;
    QTest::newRow("one block") << 16384 << 16384;
    QTest::newRow("one byte past a block") << 16385 << 32768;
}

void TestZemvoSecureDeletion::overwritesBlocksInPlace()
{
    QFETCH(int, size);
    QFETCH(int, overwritten);
    // Beside the build, not in /tmp: the tree is on a disk file system that
    // reports where a file's blocks are.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/secure-deletion-XXXXXX"));
    const QString path = dir.filePath("message.db");
    const QByteArray original(size, 'M');
    write(path, original);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    const qint64 placeBefore = firstPhysicalByte(fd);
    QVERIFY(ZemvoAppContext::deleteFile(path));
    // The same blocks were written: a truncating rewrite would have handed
    // them back to the file system, content intact, and taken new ones.
    if (placeBefore >= 0)
        QCOMPARE(firstPhysicalByte(fd), placeBefore);
    QVERIFY(!QFile::exists(path));
    struct stat st {};
    QCOMPARE(::fstat(fd, &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(overwritten));
    QByteArray after(overwritten, '\0');
    QCOMPARE(::pread(fd, after.data(), size_t(after.size()), 0), ssize_t(overwritten));
    ::close(fd);
    // Random bytes: a run of the original's byte longer than 16 is not chance.
    QVERIFY(!after.contains(QByteArray(16, 'M')));
    // About one random byte in 256 is zero, so roughly 64 of 16384 are expected and the limit is
    // 1024. A block that was merely zeroed would count 16384.
    QVERIFY(after.count('\0') < overwritten / 16);
}

// With no content to overwrite, the deletion still removes the file and reports success; the
// warning is the one sign that the overwrite was skipped.
void TestZemvoSecureDeletion::emptyFileIsDeletedWithoutWriting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty");
    write(path, QByteArray());
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("Warning: ZemvoAppContext::deleteFile(), size=0, and thus not overwriting file="
                                    + path));
    QVERIFY(ZemvoAppContext::deleteFile(path));
    QVERIFY(!QFile::exists(path));
}

void TestZemvoSecureDeletion::missingFileReportsFailure()
{
    QTemporaryDir dir;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open for overwriting, file=.*absent$"));
    QVERIFY(!ZemvoAppContext::deleteFile(dir.filePath("absent")));
    // With redaction on, the warnings name no path.
    ZemvoLogger::setRedactLogs(true);
    // Both redacted texts are matched exactly: this one has a space after the equals sign, the one
    // for the empty file has none.
    QTest::ignoreMessage(QtWarningMsg, "ZemvoAppContext::deleteFile(): cannot open for overwriting, file= <redacted>");
    QVERIFY(!ZemvoAppContext::deleteFile(dir.filePath("absent")));
    write(dir.filePath("empty"), QByteArray());
    QTest::ignoreMessage(QtWarningMsg, "Warning: ZemvoAppContext::deleteFile(), size=0, and thus not overwriting file=<redacted>");
    QVERIFY(ZemvoAppContext::deleteFile(dir.filePath("empty")));
    // The setting is made through a static call and outlasts this test, so it is switched back for
    // the tests that follow.
    ZemvoLogger::setRedactLogs(false);
}

void TestZemvoSecureDeletion::pseudoRandomFallbackWritesWholeBlocks()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QTest::ignoreMessage(QtWarningMsg, "In ZemvoAppContext::deleteFileOnWin2");
    // 20000 bytes need two blocks, so the file ends at 32768.
    QVERIFY(ZemvoAppContext::deleteFileOnWin2(&f, 20000));
    QCOMPARE(f.size(), qint64(32768));
    // One ignoreMessage() covers one message, so the second call needs its own. Size 0 succeeds,
    // writes nothing and leaves the length at 32768.
    QTest::ignoreMessage(QtWarningMsg, "In ZemvoAppContext::deleteFileOnWin2");
    QVERIFY(ZemvoAppContext::deleteFileOnWin2(&f, 0));
    QCOMPARE(f.size(), qint64(32768));
}

void TestZemvoSecureDeletion::resetKeepsInstallationFiles_data()
{
    QTest::addColumn<bool>("excludePsiphon");
    QTest::newRow("tunnel files kept") << true;
    QTest::newRow("tunnel files wiped") << false;
}

void TestZemvoSecureDeletion::resetKeepsInstallationFiles()
{
    QFETCH(bool, excludePsiphon);
    QTemporaryDir dir;
    // Has to come before the writes: it makes the temp folders that they put files into, while
    // logs is made by hand below.
    setupDataDirectories(dir.path());
    const QStringList kept{"settings", "bootstrap", "bootstrap.default", "ds.zmv"};
    const QStringList wiped{"zemvo_db.sqlite", "dkc.zmv", "pcc.zmv", "pcd.zmv", ".zemvoid"};
    for (const QString &name : kept + wiped + QStringList{"psiphon.boltdb", "diagnostics.log"})
        write(dir.filePath(name), "data");
    QVERIFY(QDir(dir.path()).mkdir("logs"));
    write(dir.filePath("logs/today.txt"), "log");
    write(dir.filePath("temp/attachments/fresh"), QByteArray(5000, 'A'));
    write(dir.filePath("temp/shredder/untouched"), "x");
    write(dir.filePath("temp/opened.tmp"), QByteArray(3000, 'T'));
    // Descriptors opened before the reset see what is left in the blocks.
    const int attachment = ::open(QFile::encodeName(dir.filePath("temp/attachments/fresh")).constData(), O_RDONLY);
    const int temp = ::open(QFile::encodeName(dir.filePath("temp/opened.tmp")).constData(), O_RDONLY);
    QVERIFY(attachment >= 0 && temp >= 0);

    ZemvoAppContext::resetAccountFiles(excludePsiphon);
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    for (const QString &name : wiped)
        QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
    // The one checked result that differs between the two rows.
    QCOMPARE(QFile::exists(dir.filePath("psiphon.boltdb")), excludePsiphon);
    QVERIFY(QFile::exists(dir.filePath("logs/today.txt")));
    // The reset clears other temp files but leaves the content of the shredder folder alone.
    QVERIFY(QFile::exists(dir.filePath("temp/shredder/untouched")));
    // Temp and attachment files go however new, overwritten first.
    for (const auto &[fd, name, original] : {std::tuple{attachment, "temp/attachments/fresh", 'A'},
                                             std::tuple{temp, "temp/opened.tmp", 'T'}}) {
        QVERIFY2(!QFile::exists(dir.filePath(name)), name);
        // The files held 5000 and 3000 bytes. A full read of 16384 shows that a whole block was
        // written; an overwrite of the old length would return fewer bytes.
        QByteArray left(16384, '\0');
        QCOMPARE(::pread(fd, left.data(), size_t(left.size()), 0), ssize_t(left.size()));
        ::close(fd);
        QVERIFY2(!left.contains(QByteArray(16, original)), name);
    }
}

void TestZemvoSecureDeletion::cleanupRemovesOnlyOldEntries()
{
    QTemporaryDir dir;
    // The nested folder makes the cleanup prove that it removes a matching directory with its
    // content.
    QVERIFY(QDir(dir.path()).mkpath("Preview_folder/inner"));
    write(dir.filePath("Preview_a"), "p");
    write(dir.filePath("keep_tmp"), "k");
    FakeClock clock;
    // The files carry real time stamps, so moving the fake clock 3601 seconds ahead makes them
    // older than the limit of 3600 without waiting. keep_tmp is just as old but does not match the
    // pattern.
    clock.set(QDateTime::currentSecsSinceEpoch() + 3601);
    ZemvoAppContext::cleanupDirectory(QDir(dir.path()), {"Preview*"}, true, 3600);
    QVERIFY(!QFile::exists(dir.filePath("Preview_a")));
    QVERIFY(!QDir(dir.filePath("Preview_folder")).exists());
    QVERIFY(QFile::exists(dir.filePath("keep_tmp")));

    write(dir.filePath("Preview_b"), "p");
    // Here the new file is about one second old, far under 3600, so it stays although its name
    // matches.
    clock.set(QDateTime::currentSecsSinceEpoch() + 1);
    ZemvoAppContext::cleanupDirectory(QDir(dir.path()), {"Preview*"}, true, 3600);
    QVERIFY(QFile::exists(dir.filePath("Preview_b")));
}

QTEST_GUILESS_MAIN(TestZemvoSecureDeletion)
#include "tst_ZemvoSecureDeletion.moc"
