// The temporary-file purge over real folders and a real files table: which
// entries go at the first purge, which wait for their age, how often an
// unforced purge works, and the rows of listed files. File ages are moved
// with the wall clock's test source, the purge interval with the purger's
// own clock; nothing sleeps.
#include "TempFilePurger.h"

#include "StoreTestSupport.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

qint64 g_wallOffset = 0; // seconds the wall clock runs ahead of the files
qint64 g_monotonicMs = 0;

qint64 wallSeconds()
{
    return QDateTime::currentSecsSinceEpoch() + g_wallOffset;
}

qint64 monotonic()
{
    return g_monotonicMs;
}

bool touch(const QDir &folder, const QString &name)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

bool exists(const QDir &folder, const QString &name)
{
    return QFileInfo::exists(folder.filePath(name));
}

struct ImageCache : ExpiringImageCache {
    QList<bool> calls;
    void clearImages(bool force) override { calls.append(force); }
};

} // namespace

class TestTempFilePurger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void firstPurgeRemovesOnlyAgedEntries();
    void unforcedPurgeWorksOncePerMinute();
    void forcedPurgeTakesEveryPreview();
    void listedFilesLoseTheirRowOnlyWhenGone();

private:
    QTemporaryDir m_dir;
};

void TestTempFilePurger::initTestCase()
{
    QVERIFY(m_dir.isValid());
    StoreTest::useDataDirectory(m_dir.path());
    QVERIFY(ZemvoDBAdapter::initializeDB(StoreTest::secret(StoreTest::keyHex), nullptr));
    ZemvoWallClock::setSource(&wallSeconds);
}

void TestTempFilePurger::init()
{
    g_wallOffset = 0;
    g_monotonicMs = 1000;
    for (const QDir *folder : {&getTempDir(), &getVerifyDir(), &getAttachmentsDir(), &getPreviewDir()}) {
        for (const QFileInfo &entry : folder->entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (QStringList{"attachments", "preview", "verify", "shredder"}.contains(entry.fileName()))
                continue; // the working folders inside the temporary folder
            if (entry.isDir())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }
}

void TestTempFilePurger::cleanupTestCase()
{
    ZemvoWallClock::setSource(nullptr);
    ZemvoDBAdapter::closeDatabase();
}

void TestTempFilePurger::firstPurgeRemovesOnlyAgedEntries()
{
    QVERIFY(touch(getTempDir(), "decrypted.pdf"));
    QVERIFY(getTempDir().mkpath("unzipped/inner"));
    QVERIFY(touch(getVerifyDir(), "peer.mp4"));
    QVERIFY(touch(getAttachmentsDir(), "upload_tmp"));
    QVERIFY(touch(getAttachmentsDir(), "kept.bin"));
    QVERIFY(touch(getPreviewDir(), "Preview1.png"));

    TempFilePurger fresh(&monotonic);
    fresh.purgeTempFiles(false); // nothing is older than two seconds yet
    QVERIFY(exists(getTempDir(), "decrypted.pdf"));
    QVERIFY(exists(getAttachmentsDir(), "upload_tmp"));

    g_wallOffset = 10;
    TempFilePurger purger(&monotonic);
    purger.purgeTempFiles(false);
    QVERIFY(!exists(getTempDir(), "decrypted.pdf"));
    QVERIFY(exists(getTempDir(), "unzipped/inner")); // folders stay
    QVERIFY(exists(getTempDir(), "attachments"));
    QVERIFY(!exists(getVerifyDir(), "peer.mp4"));
    QVERIFY(!exists(getAttachmentsDir(), "upload_tmp"));
    QVERIFY(exists(getAttachmentsDir(), "kept.bin"));
    QVERIFY(exists(getPreviewDir(), "Preview1.png")); // previews wait an hour
}

void TestTempFilePurger::unforcedPurgeWorksOncePerMinute()
{
    QVERIFY(touch(getPreviewDir(), "Preview2.png"));
    QVERIFY(getPreviewDir().mkpath("PreviewFolder/page"));
    QVERIFY(touch(getPreviewDir(), "notes.txt"));
    ImageCache images;
    TempFilePurger purger(&monotonic);
    purger.setImageCache(&images);
    purger.purgeTempFiles(false);
    QCOMPARE(images.calls, QList<bool>{false});

    g_wallOffset = 4000;
    g_monotonicMs += 30000;
    purger.purgeTempFiles(false); // 30 s after the last: no work
    QVERIFY(exists(getPreviewDir(), "Preview2.png"));
    QCOMPARE(images.calls.size(), 1);

    g_monotonicMs += 31000;
    purger.purgeTempFiles(false);
    QVERIFY(!exists(getPreviewDir(), "Preview2.png"));
    QVERIFY(!exists(getPreviewDir(), "PreviewFolder"));
    QVERIFY(exists(getPreviewDir(), "notes.txt"));
    QCOMPARE(images.calls, (QList<bool>{false, false}));
}

void TestTempFilePurger::forcedPurgeTakesEveryPreview()
{
    QVERIFY(touch(getPreviewDir(), "Preview3.png"));
    ImageCache images;
    TempFilePurger purger(&monotonic);
    purger.setImageCache(&images);
    purger.purgeTempFiles(true);
    purger.purgeTempFiles(true);
    QVERIFY(!exists(getPreviewDir(), "Preview3.png"));
    QCOMPARE(images.calls, (QList<bool>{true, true}));
}

// A file that cannot be removed (here a folder in its place) keeps its row
// for the next purge; removed and vanished files lose theirs.
void TestTempFilePurger::listedFilesLoseTheirRowOnlyWhenGone()
{
    const QString removable = m_dir.filePath("shred-me.bin");
    const QString vanished = m_dir.filePath("already-gone.bin");
    const QString stuck = m_dir.filePath("not-a-file");
    QVERIFY(touch(QDir(m_dir.path()), "shred-me.bin"));
    QVERIFY(QDir(m_dir.path()).mkpath("not-a-file/child"));
    for (const QString &name : {removable, vanished, stuck})
        ZemvoDBFilesTable::addEntry(name, 0);
    ZemvoDBFilesTable::addEntry(m_dir.filePath("in-use.bin"), 1);
    QVERIFY(touch(QDir(m_dir.path()), "in-use.bin"));

    TempFilePurger purger(&monotonic);
    purger.purgeTempFiles(true);
    QVERIFY(!QFileInfo::exists(removable));
    QCOMPARE(ZemvoDBFilesTable::getEntries(0), QStringList{stuck});
    QCOMPARE(ZemvoDBFilesTable::getEntries(1), QStringList{m_dir.filePath("in-use.bin")});
    QVERIFY(QFileInfo::exists(m_dir.filePath("in-use.bin")));
}

QTEST_GUILESS_MAIN(TestTempFilePurger)
#include "tst_TempFilePurger.moc"
