/*
 * Checks the folder layout made at start: which folders appear, when old attachment files are
 * removed from the root, how paths are formed and which permission modes result.
 * setupDataDirectories sets the location that the path functions answer from, for the whole
 * process, so it runs before them and each test points it at a temporary folder of its own. The
 * mode tests also change the process-wide umask and restore it afterwards.
 */
#include "ZemvoDataDirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <QSaveFile>
#include <QSettings>
#include <sys/stat.h>

class TestZemvoDataDirectories : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesLayoutAndRemovesOldAttachments();
    void laterStartRemovesNothing();
    void emptyLocationUsesPlatformDataLocation();
    void paths();
    void everythingIsPrivateFromTheStart();
    void foldersNotMadeHereKeepTheirMode_data();
    void foldersNotMadeHereKeepTheirMode();

private:
    static void touch(const QString &path) { QFile f(path); QVERIFY(f.open(QIODevice::WriteOnly)); }
};

void TestZemvoDataDirectories::firstStartCreatesLayoutAndRemovesOldAttachments()
{
    QTemporaryDir root;
    // Five groups of hex digits joined by dashes is the shape that gets removed; the database file
    // beside it does not match and stays.
    touch(root.filePath("0a1b-22-33-44-55aa"));
    touch(root.filePath("zemvo_db.sqlite"));
    QVERIFY(QDir(root.path()).mkdir("1-2-3-4-5")); // a folder of that shape stays
    setupDataDirectories(root.path());
    for (const char *folder : {"temp", "temp/verify", "temp/attachments", "temp/preview", "temp/shredder", "minidump"})
        QVERIFY2(QDir(root.filePath(folder)).exists(), folder);
    QCOMPARE(getAttachmentsDir().absolutePath(), root.filePath("temp/attachments"));
    QCOMPARE(getMinidumpDir().absolutePath(), root.filePath("minidump"));
    QVERIFY(!QFile::exists(root.filePath("0a1b-22-33-44-55aa")));
    QVERIFY(QFile::exists(root.filePath("zemvo_db.sqlite")));
    QVERIFY(QDir(root.filePath("1-2-3-4-5")).exists());
}

void TestZemvoDataDirectories::laterStartRemovesNothing()
{
    QTemporaryDir root;
    // This folder being there already marks a later start, so the file with the old attachment
    // shape is left alone.
    QVERIFY(QDir(root.path()).mkpath("temp/attachments"));
    touch(root.filePath("0a1b-22-33-44-55aa"));
    setupDataDirectories(root.path());
    QVERIFY(QFile::exists(root.filePath("0a1b-22-33-44-55aa")));
}

void TestZemvoDataDirectories::emptyLocationUsesPlatformDataLocation()
{
    QTemporaryDir home;
    // Qt builds the platform data location from this variable plus the organization and
    // application names, so all three are set before it is asked for.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName("ZemvoTestOrg");
    QCoreApplication::setApplicationName("ZemvoTestApp");
    const QString expected = home.filePath("ZemvoTestOrg/ZemvoTestApp");
    // Guards the setup below: if the location were not inside the temporary home, the test would
    // end here, before any folder is created.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), expected);
    QVERIFY(!QDir(expected).exists());
    setupDataDirectories(QString());
    QVERIFY(QDir(expected + "/temp/preview").exists());
    QCOMPARE(getDataLocation(), expected + "/");
}

void TestZemvoDataDirectories::paths()
{
    QTemporaryDir root;
    // The location is given with its slash, which must not be doubled in the paths built from it.
    setupDataDirectories(root.path() + "/");
    QCOMPARE(getDataLocation(), root.path() + "/");
    QCOMPARE(getDataFilePath("dkc.zmv"), root.path() + "/dkc.zmv");
    touch(root.filePath("dkc.zmv"));
    touch(root.filePath(".zemvoid"));
    QStringList files = listDataFiles();
    files.sort();
    // Hidden files are listed too, while the temp and minidump folders are not. The list is sorted
    // first so that the test does not depend on its order.
    QCOMPARE(files, (QStringList{".zemvoid", "dkc.zmv"}));
    // The caller owns the returned file object and has to open it itself.
    std::unique_ptr<QFile> file(newDataFile("x"));
    QCOMPARE(file->fileName(), root.path() + "/x");
    QVERIFY(!file->isOpen());
}

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st {};
    // 0xFFFF lies outside the 0777 mask, so a path that cannot be read never equals an expected
    // mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0xFFFFu;
}
} // namespace

// Under the usual 022 mask every folder the layout makes is 0700 and every
// file written afterwards 0600, by the call that creates it.
void TestZemvoDataDirectories::everythingIsPrivateFromTheStart()
{
    // A mask of 022 leaves group and others read access, so private modes can only come from the
    // setup.
    const mode_t old = ::umask(022);
    QTemporaryDir top;
    // The parent is missing as well, so the setup has to create both levels, and both must be
    // private.
    const QString root = top.filePath("parent/data");
    setupDataDirectories(root);
    for (const QString &folder : {top.filePath("parent"), root, root + "/temp", root + "/temp/attachments",
                                  root + "/temp/verify", root + "/temp/preview", root + "/temp/shredder",
                                  root + "/minidump"})
        QCOMPARE(modeOf(folder), 0700u);
    // QFile creates files with 0666 less the umask, so 0600 here shows that the setup has narrowed
    // the mask for the process.
    QFile plain(root + "/zemvo_db.sqlite.zmv");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // QSaveFile writes to a temporary file and renames it on commit, so the mode checked is the
    // one that file was created with.
    QSaveFile saved(root + "/settings");
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write("x");
    QVERIFY(saved.commit());
    {
        // The inner scope destroys the QSettings object, which writes the file before its mode is
        // read.
        QSettings ini(root + "/network.ini", QSettings::IniFormat);
        ini.setValue("k", 1);
    }
    for (const char *file : {"/zemvo_db.sqlite.zmv", "/settings", "/network.ini"})
        QCOMPARE(modeOf(root + file), 0600u);
    // An existing data folder of an older start is narrowed.
    QVERIFY(::chmod(QFile::encodeName(root + "/temp").constData(), 0755) == 0);
    setupDataDirectories(root);
    QCOMPARE(modeOf(root + "/temp"), 0700u);
    ::umask(old);
}

// Like "-datalocation ~/zemvo" or "-datalocation ~": the folders around and
// at the location were not made by the program (here the home stands in
// for them) and keep their mode; only what the program makes is 0700.
void TestZemvoDataDirectories::foldersNotMadeHereKeepTheirMode_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("new folder in the home") << QString("home/zemvo");
    QTest::newRow("new folders deeper in the home") << QString("home/a/b/zemvo");
    QTest::newRow("the home itself") << QString("home");
    QTest::newRow("the home with a trailing slash") << QString("home/");
}

void TestZemvoDataDirectories::foldersNotMadeHereKeepTheirMode()
{
    QFETCH(QString, location);
    const mode_t old = ::umask(022);
    QTemporaryDir top;
    const QString home = top.filePath("home");
    QVERIFY(QDir(top.path()).mkdir("home"));
    // 0751 differs from both 0755 and 0700, so any change to the folder's mode would show. Unlike
    // mkdir, chmod is not affected by the umask.
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0751) == 0);
    // Removes a trailing slash, so that "home/" equals home as text and the walk below ends there.
    const QString root = QDir::cleanPath(top.filePath(location));
    setupDataDirectories(top.filePath(location));
    ::umask(old);
    QCOMPARE(modeOf(home), 0751u);
    QCOMPARE(modeOf(top.path()), 0700u); // QTemporaryDir's own
    // Climbs from the location to the home: for home/a/b/zemvo it checks zemvo, b and a. If the
    // location is the home itself, it checks nothing.
    for (QString made = root; made != home; made = QFileInfo(made).path())
        QCOMPARE(modeOf(made), 0700u);
    // These are made by the program even when the location is the home, so they are private in all
    // rows.
    for (const char *folder : {"/temp", "/temp/attachments", "/minidump"})
        QCOMPARE(modeOf(root + folder), 0700u);
}

QTEST_GUILESS_MAIN(TestZemvoDataDirectories)
#include "tst_ZemvoDataDirectories.moc"
