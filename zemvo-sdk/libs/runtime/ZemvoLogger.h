#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>

// Process-wide logging. One Qt message handler filters every message of every
// thread and hands accepted lines to a logger thread, which appends them to
// "logs/<date>_<time>.txt" in the data directory and copies them to standard
// error. Lines logged before the thread runs are kept in arrival order and
// written, with their own time stamps, ahead of the next line.
//
// With the redaction switch on, debug messages are dropped and log sites
// print "<redacted>" (see redacted()) in place of user data.
class ZemvoLogger : public QObject
{
    Q_OBJECT

public:
    ~ZemvoLogger() override;

    // Before the handler is installed: "-logging" forces logging on,
    // "-datalocation" makes the settings come from the data directory.
    static void parseCommandLine(int argc, char **argv);
    static void setRedactLogs(bool redact);
    static bool isRedactLogs();
    // The text for a log line: the value itself, or "<redacted>".
    static QString redacted(const QString &value);

    static void setLoggingEnabled(bool enabled);
    static bool isLoggingEnabled();
    static bool isLoggingForced();
    static void setEmulateProduction(bool emulate);
    static void setLoggingLevel(int level);
    static QString logFilePath();

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void start();
    static void stop();
    static void discardPending();
    static QDir logDirectory();
    static void removeOldLogs(const QDir &folder, int days);
    // Deletes every file of the logs folder, overwritten first (the lines
    // are the user's), the one being written too: a device reset leaves
    // nothing of the previous account's lines. Lines handed over before the
    // call are written first, so none of them outlives it; the next line
    // starts the file again. The folder stays, 0700. GUI thread.
    static void clearLogs();

    // One line as written to the file, without the local 8-bit step.
    static QString formatLine(QtMsgType type, const QString &message, const QDateTime &arrival);
    static void postLine(QtMsgType type, const QString &file, int line, const QString &function,
                         const QString &message, const QDateTime &arrival);

public slots:
    void slotLogger(QtMsgType type, QString msg, QString infile, int inlineno, QString infunction, QDateTime dt);

private:
    ZemvoLogger();
    static void readSettings();
    static void deleteLogFiles();

    QFile m_logFile;
};
