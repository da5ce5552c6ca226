// The support functions of the front controller over a real log folder:
// the archive as Debian's zipinfo and unzip read it, clearing the logs and
// the open-source notices window.
#include "zemvoQuickMain.h"

#include "DashboardData.h"
#include "ReadOnlyFolder.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"
#include "ZemvoProxyCredentials.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Repeatable text of lower-case letters: index 0 gives a, index 1 gives h, and index 14 gives (98
// + 1) % 26 = 21, which is v. The sequence repeats every 169 bytes, so it compresses well, yet a
// lost or doubled byte shifts what follows and shows in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char('a' + (i * 7 + i / 13) % 26));
    return bytes;
}

// A failed check in here marks the running test as failed but returns from this helper alone. The
// file is closed when the function ends, so its bytes are on hand for the next reader.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// zipinfo answers 1 (a warning) for an archive without entries.
QByteArray run(const QString &program, const QStringList &arguments, int allowedExit = 0)
{
    // Needs the named program on the path. A program that does not start, runs past 10 s or exits
    // with another code gives a text beginning with "failed: ", so the caller's comparison fails
    // and prints the reason.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || (process.exitCode() != 0 && process.exitCode() != allowedExit))
        return QByteArray("failed: ") + process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Gives the nine permission bits, or 0 when the path cannot be read, which matches none of the
// modes expected below.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

// All tests share one temporary folder, one dashboard and one controller. The usual course is to
// put files in the log folder, call a slot and then read the dashboard's report, with a spy
// counting how often it was announced.
class TestZemvoQuickMainLogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void archiveReadsBackWithUnzip();
    void archiveWithoutLogsHoldsTheCommentOnly();
    void archiveTargets_data();
    void archiveTargets();
    void defaultArchiveWithoutADownloadsFolder();
    void defaultArchiveName();
    void clearingRemovesTheLogsAndReportsLater();
    void openSourceNotices();
    void proxyCredentialsAreStored();

private:
    QString logs() const { return ZemvoLogger::logDirectory().path(); }

    QTemporaryDir m_dir;
    // A child of the test object, so it outlives the controller, which cleanupTestCase() deletes
    // by hand.
    DashboardData *m_dashboard = nullptr;
    zemvoQuickMain *m_quick = nullptr;
};

void TestZemvoQuickMainLogs::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves;
    // openSourceNotices() reads one of them.
    Q_INIT_RESOURCE(app);
    // The data folders are set before the log folder is made and the controller is built, so both
    // find them in place.
    setupDataDirectories(m_dir.path() + "/data");
    QDir().mkpath(logs());
    m_dashboard = new DashboardData(this);
    m_quick = new zemvoQuickMain(nullptr, nullptr, m_dashboard);
}

void TestZemvoQuickMainLogs::cleanupTestCase()
{
    delete m_quick;
}

void TestZemvoQuickMainLogs::init()
{
    // The log folder is shared, so what one test wrote would turn up in the next one's archive;
    // archiveWithoutLogsHoldsTheCommentOnly depends on finding it empty. Archives made elsewhere
    // in the temporary folder stay.
    QDir folder(logs());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

// One block exactly, one block and a byte, and an empty file; a file that
// is no log stays out.
void TestZemvoQuickMainLogs::archiveReadsBackWithUnzip()
{
    const QByteArray block = pattern(4096);
    const QByteArray blockAndOne = pattern(4097);
    writeFile(logs() + "/2026-12-20_14-05-09.txt", block);
    writeFile(logs() + "/2026-12-21_08-00-00.txt", blockAndOne);
    writeFile(logs() + "/empty.txt", QByteArray());
    writeFile(logs() + "/crash.dmp", "not a log");
    QSignalSpy done(m_dashboard, &DashboardData::logsOperationComplete);
    const QString archive = m_dir.filePath("support.zip");
    m_quick->slotArchiveLogs(archive);
    // Saving reports before the slot returns, so no event loop is needed here, unlike clearing.
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_dashboard->logsOperationText(), "The logs are saved in " + archive + ".");

    QCOMPARE(run("zipinfo", {"-z", archive}).contains("Zemvo Customer Support Logs"), true);
    const QString listing = QString::fromUtf8(run("zipinfo", {"-1", archive}));
    // Sorted because the order of the entries in the archive is not part of the promise. Comparing
    // the whole list also proves that crash.dmp stayed out.
    QStringList names = listing.split('\n', Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, (QStringList{"2026-12-20_14-05-09.txt", "2026-12-21_08-00-00.txt", "empty.txt"}));
    // With -p, unzip writes just the file's bytes to its output, so they can be compared one to
    // one.
    QCOMPARE(run("unzip", {"-p", archive, "2026-12-20_14-05-09.txt"}), block);
    QCOMPARE(run("unzip", {"-p", archive, "2026-12-21_08-00-00.txt"}), blockAndOne);
    QCOMPARE(run("unzip", {"-p", archive, "empty.txt"}), QByteArray());
    // defN is zipinfo's mark for an entry that is deflated, not merely stored.
    QVERIFY(run("zipinfo", {archive, "2026-12-21_08-00-00.txt"}).contains("defN"));
    // With -t, unzip unpacks each entry and compares it with its stored checksum.
    QVERIFY(run("unzip", {"-t", archive}).contains("No errors detected"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(archive).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
}

void TestZemvoQuickMainLogs::archiveWithoutLogsHoldsTheCommentOnly()
{
    QSignalSpy done(m_dashboard, &DashboardData::logsOperationComplete);
    const QString archive = m_dir.filePath("empty.zip");
    m_quick->slotArchiveLogs(archive);
    QCOMPARE(done.count(), 1);
    // zipinfo exits with 1 here though it prints what is wanted, so that code is let through.
    const QByteArray info = run("zipinfo", {"-z", archive}, 1);
    QVERIFY2(info.contains("Zemvo Customer Support Logs"), info.constData());
    QVERIFY2(info.contains("number of entries: 0"), info.constData());
}

// Where the archive is asked to go, relative to the test's folder; every
// case ends with exactly one report, saying where the archive is or why it
// is not there, and a failed one leaves no archive.
void TestZemvoQuickMainLogs::archiveTargets_data()
{
    QTest::addColumn<QString>("target");
    // The words expected after the colon in the failure report; they are compared in full, so the
    // system's own error text has to come through unchanged.
    QTest::addColumn<QString>("reason"); // empty: saved
    QTest::newRow("missing folders are made") << "made/one/logs.zip" << QString();
    // Permission bits do not hold back root, so the expected error depends on who runs the test.
    QTest::newRow("read-only folder") << "read-only/logs.zip"
                                       << qt_error_string(::geteuid() == 0 ? EROFS : EACCES); // see ReadOnlyFolder
    // Here the failure comes while making the parent folder, not while opening the archive, so the
    // reason names that folder.
    QTest::newRow("folder under a file") << "plain-file/logs.zip"
                                         << "the folder " + m_dir.filePath("plain-file") + " could not be made ("
                                                + qt_error_string(ENOTDIR) + ")";
    QTest::newRow("target is a folder") << "a-folder" << qt_error_string(EISDIR);
}

void TestZemvoQuickMainLogs::archiveTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    // The surroundings are set up again for every row, whether the row needs them or not, so each
    // row can also run alone.
    writeFile(logs() + "/a.txt", "line\n");
    writeFile(m_dir.filePath("plain-file"), "not a folder");
    QDir().mkpath(m_dir.filePath("a-folder"));
    QDir().mkpath(m_dir.filePath("read-only"));
    ReadOnlyFolder readOnly(m_dir.filePath("read-only"));
    // Without this check a folder that still takes files would look like a fault in the archive
    // code.
    QVERIFY(readOnly.refusesWrites());
    const QString archive = m_dir.filePath(target);
    QSignalSpy done(m_dashboard, &DashboardData::logsOperationComplete);
    m_quick->slotArchiveLogs(archive);
    QCOMPARE(done.count(), 1);
    if (reason.isEmpty()) {
        QCOMPARE(m_dashboard->logsOperationText(), "The logs are saved in " + archive + ".");
        QCOMPARE(run("unzip", {"-p", archive, "a.txt"}), QByteArray("line\n"));
        // Each folder made on the way is closed to other users, not just the last one.
        QCOMPARE(modeOf(m_dir.filePath("made")), 0700u);
        QCOMPARE(modeOf(m_dir.filePath("made/one")), 0700u);
        QCOMPARE(modeOf(archive), 0600u);
    } else {
        QCOMPARE(m_dashboard->logsOperationText(), "The logs could not be saved in " + archive + ": " + reason + ".");
        // Asks for a file and not for mere existence, because in the last row the target is a
        // folder that rightly stays.
        QVERIFY(!QFileInfo(archive).isFile());
    }
}

// A user without a Downloads folder gets one (the user's own, 0700) with
// the archive in it.
void TestZemvoQuickMainLogs::defaultArchiveWithoutADownloadsFolder()
{
    // Qt works out the Downloads folder from the home folder and from the user's folder list under
    // XDG_CONFIG_HOME. Both are moved; otherwise the list of the person running the test could
    // point to a real Downloads folder.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString user = m_dir.filePath("user");
    QVERIFY(QDir().mkpath(user + "/config"));
    qputenv("HOME", QFile::encodeName(user));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user + "/config"));
    writeFile(logs() + "/a.txt", "line\n");
    QSignalSpy done(m_dashboard, &DashboardData::logsOperationComplete);
    // An empty name asks for the default place and name.
    m_quick->slotArchiveLogs(QString());
    // Put back before the first check, since a failing check leaves the function at once and later
    // tests would run with the moved home.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(done.count(), 1);
    // The name holds the time of saving, so it is looked up by pattern.
    const QStringList archives = QDir(user + "/Downloads").entryList({"ZemvoEnterprise-logs_*.zip"}, QDir::Files);
    QCOMPARE(archives.size(), 1);
    const QString archive = user + "/Downloads/" + archives.first();
    QCOMPARE(m_dashboard->logsOperationText(), "The logs are saved in " + archive + ".");
    QCOMPARE(modeOf(user + "/Downloads"), 0700u);
    QCOMPARE(run("unzip", {"-p", archive, "a.txt"}), QByteArray("line\n"));
}

void TestZemvoQuickMainLogs::defaultArchiveName()
{
    // A fixed time makes the name predictable; the single-digit minute and second show that they
    // are padded to two digits.
    const QDateTime at(QDate(2026, 12, 20), QTime(14, 5, 9));
    const QString name = zemvoQuickMain::defaultLogsArchiveName(at);
    QVERIFY2(name.endsWith("/ZemvoEnterprise-logs_2026-12-20_14-05-09.zip"), qPrintable(name));
    QVERIFY(name.startsWith(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

void TestZemvoQuickMainLogs::clearingRemovesTheLogsAndReportsLater()
{
    writeFile(logs() + "/a.txt", "one");
    writeFile(logs() + "/b.txt", "two");
    writeFile(logs() + "/keep.dmp", "other");
    QSignalSpy done(m_dashboard, &DashboardData::logsOperationComplete);
    m_quick->slotClearLogs();
    // The logs are gone when the slot returns, and just the report comes later. Files that are not
    // logs survive.
    QCOMPARE(QDir(logs()).entryList(QDir::Files), QStringList{"keep.dmp"});
    QCOMPARE(done.count(), 0); // the page's busy state shows for a moment
    QVERIFY(done.wait(3000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_dashboard->logsOperationText(), QStringLiteral("The logs are cleared."));
}

void TestZemvoQuickMainLogs::openSourceNotices()
{
    QFile resource(":/etc/opensource.txt");
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QString notices = QString::fromUtf8(resource.readAll());
    m_quick->slotOpenSourceClicked();
    QMainWindow *window = m_quick->openSourceWindow();
    QVERIFY(window);
    // Shown by the slot itself, without any step by the caller.
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Open Source"));
    auto *text = qobject_cast<QPlainTextEdit *>(window->centralWidget());
    QVERIFY(text);
    QVERIFY(text->isReadOnly());
    // Blank space at either end may differ between the resource and the editor, so both are
    // trimmed.
    QCOMPARE(text->toPlainText().trimmed(), notices.trimmed());
    // Filling the editor must leave the cursor at the top, so that reading starts with the first
    // notice.
    QCOMPARE(text->textCursor().position(), 0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Half of the usable screen each way: 1920 by 1040 would give 960 by 520.
    QCOMPARE(window->size(), QSize(available.width() / 2, available.height() / 2));
    window->close();
    m_quick->slotOpenSourceClicked();
    // Closing just hides the window; the second click has to bring back the same object rather
    // than build another.
    QCOMPARE(m_quick->openSourceWindow(), window); // made once
    QVERIFY(window->isVisible());
}

void TestZemvoQuickMainLogs::proxyCredentialsAreStored()
{
    m_quick->slotSetProxySettings(QStringLiteral("ann"), QStringLiteral("s3cret"));
    QCOMPARE(ZemvoProxyCredentials::userName(), QStringLiteral("ann"));
    // After new credentials are stored the count of attempts stands at zero.
    QCOMPARE(ZemvoProxyCredentials::attempts(), 0);
}

QTEST_MAIN(TestZemvoQuickMainLogs)
#include "tst_zemvoQuickMainLogs.moc"
