#include "FakeClock.h"
#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QTest::newRow("one byte") << 1 << 16384;
    QTest::newRow("one block") << 16384 << 16384;
    QTest::newRow("one byte past a block") << 16385 << 32768;
}

void TestZemvoSecureDeletion::overwritesBlocksInPlace()
{
    QFETCH(int, size);
    QFETCH(int, overwritten);
    QTemporaryDir dir;
    const QString path = dir.filePath("message.db");
    const QByteArray original(size, 'M');
    write(path, original);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QVERIFY(ZemvoAppContext::deleteFile(path));
    QVERIFY(!QFile::exists(path));
    struct stat st {};
    QCOMPARE(::fstat(fd, &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(overwritten));
    QByteArray after(overwritten, '\0');
    QCOMPARE(::pread(fd, after.data(), size_t(after.size()), 0), ssize_t(overwritten));
    ::close(fd);
    // Random bytes: a run of the original's byte longer than 16 is not chance.
    QVERIFY(!after.contains(QByteArray(16, 'M')));
    QVERIFY(after.count('\0') < overwritten / 16);
}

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
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open for overwriting"));
    QVERIFY(!ZemvoAppContext::deleteFile(dir.filePath("absent")));
}

void TestZemvoSecureDeletion::pseudoRandomFallbackWritesWholeBlocks()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QTest::ignoreMessage(QtWarningMsg, "In ZemvoAppContext::deleteFileOnWin2");
    QVERIFY(ZemvoAppContext::deleteFileOnWin2(&f, 20000));
    QCOMPARE(f.size(), qint64(32768));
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
    setupDataDirectories(dir.path());
    const QStringList kept{"settings", "bootstrap", "bootstrap.default", "ds.zmv"};
    const QStringList wiped{"zemvo_db.sqlite", "dkc.zmv", "pcc.zmv", "pcd.zmv", ".zemvoid"};
    for (const QString &name : kept + wiped + QStringList{"psiphon.boltdb", "diagnostics.log"})
        write(dir.filePath(name), "data");
    QVERIFY(QDir(dir.path()).mkdir("logs"));
    write(dir.filePath("logs/today.txt"), "log");
    write(dir.filePath("temp/attachments/fresh"), "new");
    write(dir.filePath("temp/shredder/untouched"), "x");

    ZemvoAppContext::resetAccountFiles(excludePsiphon);
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    for (const QString &name : wiped)
        QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
    QCOMPARE(QFile::exists(dir.filePath("psiphon.boltdb")), excludePsiphon);
    QVERIFY(QFile::exists(dir.filePath("logs/today.txt")));
    QVERIFY(QFile::exists(dir.filePath("temp/attachments/fresh"))); // younger than 2 s
    QVERIFY(QFile::exists(dir.filePath("temp/shredder/untouched")));
}

void TestZemvoSecureDeletion::cleanupRemovesOnlyOldEntries()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Preview_folder/inner"));
    write(dir.filePath("Preview_a"), "p");
    write(dir.filePath("keep_tmp"), "k");
    FakeClock clock;
    clock.set(QDateTime::currentSecsSinceEpoch() + 3601);
    ZemvoAppContext::cleanupDirectory(QDir(dir.path()), {"Preview*"}, true, 3600);
    QVERIFY(!QFile::exists(dir.filePath("Preview_a")));
    QVERIFY(!QDir(dir.filePath("Preview_folder")).exists());
    QVERIFY(QFile::exists(dir.filePath("keep_tmp")));

    write(dir.filePath("Preview_b"), "p");
    clock.set(QDateTime::currentSecsSinceEpoch() + 1);
    ZemvoAppContext::cleanupDirectory(QDir(dir.path()), {"Preview*"}, true, 3600);
    QVERIFY(QFile::exists(dir.filePath("Preview_b")));
}

QTEST_GUILESS_MAIN(TestZemvoSecureDeletion)
#include "tst_ZemvoSecureDeletion.moc"
