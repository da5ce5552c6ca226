/*
 * Tests the logger from outside: the binary starts itself again, main() finds the environment
 * variable and branches to runChild, which logs a fixed series of lines, and the parent reads the
 * file left in the data folder. Arguments handed to the child select the variation, such as
 * clearing the logs halfway. Each child works in its own temporary folder, so files of other runs
 * cannot mix in. The layout of a single line is checked without a child, by calling formatLine()
 * directly.
 */
#include "ZemvoDataDirectories.h"
#include "ZemvoLogger.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The logger is process-wide and installs the message handler, so each
// scenario runs in a child process: this same binary started with
// ZEMVO_LOGGER_CHILD naming the data directory.
static int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZemvoLoggerChild"));
    ZemvoLogger::parseCommandLine(argc, argv);
    ZemvoLogger::setRedactLogs(true);
    ZemvoLogger::setLoggingLevel(1);
    ZemvoLogger::setLoggingEnabled(true);
    // Installed while there is no log file yet: lines logged before start() are held back and
    // written later, as the expected lists show.
    qInstallMessageHandler(ZemvoLogger::messageHandler);

    qInfo("before start");
    qDebug("a debug line that redaction drops");
    qWarning().noquote() << "user" << ZemvoLogger::redacted(QStringLiteral("alice@example.org"));
    // Has to come before start(), as the log file belongs in the logs folder below this directory.
    setupDataDirectories(qEnvironmentVariable("ZEMVO_LOGGER_CHILD"));
    ZemvoLogger::start();
    qInfo("after start");
    qCritical("a critical line");
    if (app.arguments().contains(QStringLiteral("--clear-logs"))) {
        ZemvoLogger::clearLogs();
        qInfo("after the clear");
    }
    ZemvoLogger::stop();
    // Must not reach the file: the expected lists end with the stopping line.
    qInfo("after stop");
    // The child never enters an event loop, so objects queued by deleteLater() are only deleted by
    // this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

class TestZemvoLogger : public QObject
{
    Q_OBJECT

private slots:
    void childLogsBeforeAndAfterStart_data();
    void childLogsBeforeAndAfterStart();
    void oldLogsAreRemoved();
    void clearedLogsKeepOnlyLaterLines();
    void lineFormat_data();
    void lineFormat();

private:
    // Returns the log without empty lines. The list is empty unless there is exactly one log file,
    // and holds a single marker text if the child fails or the file cannot be opened.
    static QStringList runAndReadLog(const QString &dataDir, const QStringList &args);
    static void touch(const QString &path, int daysOld);
};

QStringList TestZemvoLogger::runAndReadLog(const QString &dataDir, const QStringList &args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZEMVO_LOGGER_CHILD", dataDir);
    env.insert("XDG_CONFIG_HOME", dataDir + "/config"); // keep the native store private
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(30000) || child.exitCode() != 0) {
        qWarning() << child.readAllStandardError();
        // A marker and not an empty list, because empty is the right result with logging disabled
        // and a crash must not pass for it.
        return {"<child failed>"};
    }
    // The pattern takes the files named by date and skips the ones the tests plant, such as
    // six_days.txt.
    const QStringList files = QDir(dataDir + "/logs").entryList({"20*.txt"}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile log(dataDir + "/logs/" + files.first());
    if (!log.open(QIODevice::ReadOnly))
        return {"<unreadable>"};
    return QString::fromLocal8Bit(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestZemvoLogger::touch(const QString &path, int daysOld)
{
    QFile f(path);
    // A failed QVERIFY returns from this helper only; the test counts as failed, but its caller
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
}

void TestZemvoLogger::childLogsBeforeAndAfterStart_data()
{
    const QStringList lines{"Info: before start",
                            "Warning: user <redacted>",
                            "Info: LOGGING SUBSYSTEM: Initialization, logging enabled = true",
                            "Info: LOGGING SUBSYSTEM: Started { enabled = true, logging level = 1, production = true }",
                            "Info: after start",
                            "Critical: a critical line",
                            "Info: LOGGING SUBSYSTEM: stopping"};
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("settingEnabled");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("default settings") << QStringList() << true << lines;
    QTest::newRow("forced over a disabled setting")
        << QStringList{"-datalocation", "-logging"} << false << lines;
    // The constructor turns logging off from the setting: the Started line is
    // dropped and nothing ever flushes the pending lines.
    QTest::newRow("disabled by the setting") << QStringList{"-datalocation"} << false << QStringList();
}

void TestZemvoLogger::childLogsBeforeAndAfterStart()
{
    QFETCH(QStringList, args);
    QFETCH(bool, settingEnabled);
    QFETCH(QStringList, expected);
    QTemporaryDir dataDir;
    {
        // The block destroys the QSettings object, which writes the file before the child starts
        // and reads it.
        QSettings settings(dataDir.filePath("settings"), QSettings::IniFormat);
        settings.setValue("logging_enabled", settingEnabled);
    }
    const QStringList lines = runAndReadLog(dataDir.path(), args);
    // Checked first, so that the loop can index expected without running past its end.
    QCOMPARE(lines.size(), expected.size());
    static const QRegularExpression stamp(R"(^(\w{3} \w{3} \d{1,2} \d\d:\d\d:\d\d\.\d{3}) (.*)$)");
    QTime previous(0, 0);
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = stamp.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(m.captured(2), expected[i]);
        // Pending lines carry their arrival time, so stamps never go back.
        const QTime t = QTime::fromString(m.captured(1).section(' ', 3), "hh:mm:ss.zzz");
        // A run across midnight drops from hour 23 to 0, so a step back is accepted after a line
        // from hour 23.
        QVERIFY(t >= previous || previous.hour() == 23);
        previous = t;
    }
}

void TestZemvoLogger::oldLogsAreRemoved()
{
    QTemporaryDir dataDir;
    QVERIFY(QDir(dataDir.path()).mkdir("logs"));
    // The age limit lies between six and eight days and applies to .txt files only, which is why
    // the .log file of eight days stays.
    touch(dataDir.filePath("logs/eight_days.txt"), 8);
    touch(dataDir.filePath("logs/six_days.txt"), 6);
    touch(dataDir.filePath("logs/eight_days.log"), 8);
    QVERIFY(!runAndReadLog(dataDir.path(), {}).isEmpty());
    QVERIFY(!QFile::exists(dataDir.filePath("logs/eight_days.txt")));
    QVERIFY(QFile::exists(dataDir.filePath("logs/six_days.txt")));
    QVERIFY(QFile::exists(dataDir.filePath("logs/eight_days.log")));
}

// A device reset's clear: every file of the folder goes, the one being
// written too, and the lines after it start the file again; the folder
// and the new file stay private.
void TestZemvoLogger::clearedLogsKeepOnlyLaterLines()
{
    QTemporaryDir dataDir;
    QVERIFY(QDir(dataDir.path()).mkdir("logs"));
    for (const char *name : {"logs/2026-01-01_10-00-00.txt", "logs/cfw_2026-01-01_10-00-00.txt",
                             "logs/contact-restore.log", "outside.txt"}) {
        QFile file(dataDir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("an earlier line about alice@example.org\n") > 0);
    }
    // Clearing has to remove the link itself and leave alone the file it points to, which lies
    // outside the folder.
    QVERIFY(QFile::link(dataDir.filePath("outside.txt"), dataDir.filePath("logs/link.txt")));
    const QStringList lines = runAndReadLog(dataDir.path(), {"--clear-logs"});
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith("Info: after the clear"), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith("Info: LOGGING SUBSYSTEM: stopping"), qPrintable(lines.at(1)));
    // System brings in broken links and Hidden brings in dot files, so nothing left behind goes
    // uncounted.
    const QFileInfoList left = QDir(dataDir.filePath("logs")).entryInfoList(QDir::Files | QDir::System | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    // This is mode 0600. Qt reports the rights of the current user next to those of the owner,
    // hence both sets of flags; the mask keeps group and others in the comparison.
    QCOMPARE(left.first().permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadUser | QFileDevice::WriteUser);
    QVERIFY(QFile::exists(dataDir.filePath("outside.txt")));
    QCOMPARE(QFileInfo(dataDir.filePath("logs")).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser | QFileDevice::ExeUser);
}

void TestZemvoLogger::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QDateTime>("arrival");
    QTest::addColumn<QString>("expected");
    // A Tuesday with a one-digit day and 12 milliseconds: the day is expected without padding, the
    // milliseconds as .012.
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
    QTest::newRow("debug") << int(QtDebugMsg) << "m" << t << "Tue Mar 5 07:08:09.012 Debug: m\n";
    QTest::newRow("info") << int(QtInfoMsg) << "m" << t << "Tue Mar 5 07:08:09.012 Info: m\n";
    QTest::newRow("warning") << int(QtWarningMsg) << "m" << t << "Tue Mar 5 07:08:09.012 Warning: m\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << "m" << t << "Tue Mar 5 07:08:09.012 Critical: m\n";
    QTest::newRow("fatal") << int(QtFatalMsg) << "m" << t << "Tue Mar 5 07:08:09.012 Fatal: m\n";
    QTest::newRow("unknown level") << 42 << "m" << t << "Tue Mar 5 07:08:09.012 Unknown: m\n";
    QTest::newRow("no time") << int(QtInfoMsg) << "m" << QDateTime() << "Warning, datetime is NOT set Info: m\n";
    // The length of 5 carries the NUL into the QString; the formatted line stops there, so "cd" is
    // missing from it.
    QTest::newRow("ends at NUL") << int(QtInfoMsg) << QString::fromUtf8("ab\0cd", 5) << t
                                 << "Tue Mar 5 07:08:09.012 Info: ab\n";
}

void TestZemvoLogger::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QDateTime, arrival);
    QFETCH(QString, expected);
    // Day and month names can depend on the default locale; the C locale keeps them English on any
    // machine.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(ZemvoLogger::formatLine(QtMsgType(type), message, arrival), expected);
}

// Written out instead of using a QtTest macro, because the child has to branch off before the
// test's own application object exists.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("ZEMVO_LOGGER_CHILD"))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestZemvoLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoLogger.moc"
