#include "ZemvoLogger.h"

#include "ZemvoPrivateFiles.h"

#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoRuntimeLog.h"
#include "ZemvoSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QRecursiveMutex>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_enabled{false};
std::atomic<bool> g_forced{false};
std::atomic<bool> g_dataLocationGiven{false};
std::atomic<bool> g_emulateProduction{false};
std::atomic<bool> g_redact{false};
std::atomic<int> g_level{0};

struct PendingRecord {
    QtMsgType type;
    QString file;
    int line;
    QString function;
    QString message;
    QDateTime arrival;
};

// Guards the pending list and the logger pointers. The handler holds it while
// it posts, so stop() never clears the logger under a posting thread, and
// lines from one thread keep their order. Recursive: Qt may warn from inside
// a post, which re-enters the handler on the same thread.
QRecursiveMutex g_mutex;
QList<PendingRecord> g_pending;
QThread *g_thread = nullptr;
ZemvoLogger *g_logger = nullptr;
QString g_logFilePath;

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("Debug");
    case QtWarningMsg: return QStringLiteral("Warning");
    case QtCriticalMsg: return QStringLiteral("Critical");
    case QtFatalMsg: return QStringLiteral("Fatal");
    case QtInfoMsg: return QStringLiteral("Info");
    }
    return QStringLiteral("Unknown");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Stands in for a debugger's output window.
void debuggerOutput(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

bool shouldDrop(QtMsgType type)
{
    if (!g_enabled.load())
        return true;
    return type == QtDebugMsg && (g_redact.load() || g_emulateProduction.load());
}
}

ZemvoLogger::ZemvoLogger()
{
    const QString logs = getDataLocation() + QStringLiteral("logs");
    // The logs folder is the program's own: one an older start left open to
    // others is narrowed too.
    if (QDir(logs).exists())
        removeOldLogs(QDir(logs), 7);
    ZemvoPrivateFiles::makeOwnFolder(logs);
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = QStringLiteral("%1/%2_%3.txt")
                             .arg(QDir(logs).absolutePath(), now.date().toString(Qt::ISODate),
                                  now.time().toString(QStringLiteral("hh-mm-ss")));
    {
        QMutexLocker locker(&g_mutex);
        g_logFilePath = path;
    }
    m_logFile.setFileName(path);
    qRegisterMetaType<QtMsgType>("QtMsgType");
    readSettings();
    qCInfo(lcRuntime).noquote() << "LOGGING SUBSYSTEM: Initialization, logging enabled =" << boolText(g_enabled.load());
    qCDebug(lcRuntime).noquote() << "LOGGING SUBSYSTEM: Initialization, logFile =" << path;
}

ZemvoLogger::~ZemvoLogger() = default;

// A temporary settings store: the INI file in the data directory when a
// location was given, otherwise the native store; its defaults apply first.
void ZemvoLogger::readSettings()
{
    QString directory;
    if (g_dataLocationGiven.load()) {
        directory = getDataLocation();
        directory.chop(1); // without the trailing "/"
    }
    ZemvoSettings store(directory);
    ZemvoSettings::applyDefaults(store);
    if (!g_forced.load())
        g_enabled.store(ZemvoSettings::getLoggingEnabled(store));
    g_emulateProduction.store(ZemvoSettings::getLoggingEmulateProd(store));
}

void ZemvoLogger::parseCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc && argv; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-logging") {
            qCInfo(lcRuntime, "LOGGING SUBSYSTEM: forcing logging enabled from command line.");
            g_forced.store(true);
        } else if (argument == "-datalocation") {
            g_dataLocationGiven.store(true);
        }
    }
}

void ZemvoLogger::setRedactLogs(bool redact) { g_redact.store(redact); }
bool ZemvoLogger::isRedactLogs() { return g_redact.load(); }
void ZemvoLogger::setLoggingEnabled(bool enabled) { g_enabled.store(enabled); }
bool ZemvoLogger::isLoggingEnabled() { return g_enabled.load(); }
bool ZemvoLogger::isLoggingForced() { return g_forced.load(); }
void ZemvoLogger::setEmulateProduction(bool emulate) { g_emulateProduction.store(emulate); }
void ZemvoLogger::setLoggingLevel(int level) { g_level.store(level); }

QString ZemvoLogger::redacted(const QString &value)
{
    return g_redact.load() ? QStringLiteral("<redacted>") : value;
}

QString ZemvoLogger::logFilePath()
{
    QMutexLocker locker(&g_mutex);
    return g_logFilePath;
}

QDir ZemvoLogger::logDirectory()
{
    return QDir(getDataLocation() + QStringLiteral("logs"));
}

void ZemvoLogger::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (shouldDrop(type))
        return;
    PendingRecord record{type,
                         QString::fromUtf8(context.file ? context.file : ""),
                         context.line,
                         QString::fromUtf8(context.function ? context.function : ""),
                         message,
                         QDateTime::currentDateTime()};
    QMutexLocker locker(&g_mutex);
    if (!g_thread || !g_thread->isRunning()) {
        g_pending.append(std::move(record));
        return;
    }
    const QList<PendingRecord> earlier = std::exchange(g_pending, {});
    for (const PendingRecord &r : earlier)
        postLine(r.type, r.file, r.line, r.function, r.message, r.arrival);
    postLine(record.type, record.file, record.line, record.function, record.message, record.arrival);
}

// Callers hold g_mutex, which keeps the logger alive while the post is made.
void ZemvoLogger::postLine(QtMsgType type, const QString &file, int line, const QString &function,
                           const QString &message, const QDateTime &arrival)
{
    QMutexLocker locker(&g_mutex);
    if (!g_logger)
        return;
    QMetaObject::invokeMethod(g_logger, "slotLogger", Qt::QueuedConnection, Q_ARG(QtMsgType, type),
                              Q_ARG(QString, message), Q_ARG(QString, file), Q_ARG(int, line),
                              Q_ARG(QString, function), Q_ARG(QDateTime, arrival));
}

void ZemvoLogger::start()
{
    g_enabled.store(true);
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("ZemvoLoggerThread"));
    auto *logger = new ZemvoLogger;
    logger->moveToThread(thread);
    // The logger is deleted on its own thread as that thread finishes.
    connect(thread, &QThread::finished, logger, &QObject::deleteLater);
    {
        QMutexLocker locker(&g_mutex);
        g_thread = thread;
        g_logger = logger;
    }
    thread->start(QThread::InheritPriority);
    qCInfo(lcRuntime).noquote().nospace() << "LOGGING SUBSYSTEM: Started { enabled = " << boolText(g_enabled.load())
                                << ", logging level = " << g_level.load()
                                << ", production = " << boolText(g_redact.load()) << " }";
}

void ZemvoLogger::stop()
{
    qCInfo(lcRuntime, "LOGGING SUBSYSTEM: stopping");
    g_enabled.store(false);
    QCoreApplication::processEvents();
    QThread *thread = nullptr;
    ZemvoLogger *logger = nullptr;
    {
        QMutexLocker locker(&g_mutex);
        thread = std::exchange(g_thread, nullptr);
        logger = std::exchange(g_logger, nullptr);
    }
    if (thread) {
        // Queued behind the lines already posted, so they are written before
        // the thread's loop ends instead of being dropped with it.
        QMetaObject::invokeMethod(logger, [thread] { thread->quit(); }, Qt::QueuedConnection);
        thread->wait();
        thread->deleteLater();
    }
    qCInfo(lcRuntime, "LOGGING SUBSYSTEM: stopped");
}

void ZemvoLogger::discardPending()
{
    QMutexLocker locker(&g_mutex);
    g_pending.clear();
}

void ZemvoLogger::removeOldLogs(const QDir &folder, int days)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (file.lastModified() >= limit)
            continue;
        if (!QFile::remove(file.absoluteFilePath()))
            qCDebug(lcRuntime).noquote() << "LOG FILE CLEANUP: Failed removing file:" << file.absoluteFilePath();
    }
}

void ZemvoLogger::clearLogs()
{
    ZemvoLogger *logger = nullptr;
    {
        QMutexLocker locker(&g_mutex);
        g_pending.clear();
        if (g_thread && g_thread->isRunning())
            logger = g_logger;
    }
    // On the logger's thread, behind the lines already posted. The lock is
    // not held while waiting: a line the deletion logs takes it there.
    if (logger && logger->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(logger, [] { deleteLogFiles(); }, Qt::BlockingQueuedConnection);
    else
        deleteLogFiles();
}

void ZemvoLogger::deleteLogFiles()
{
    const QDir folder = logDirectory();
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : folder.entryInfoList(filters, QDir::Unsorted)) {
        // A link goes, never what it points at.
        const bool removed = entry.isSymLink() ? QFile::remove(entry.absoluteFilePath())
                                               : ZemvoAppContext::deleteFile(entry.absoluteFilePath());
        if (!removed)
            qCWarning(lcRuntime).noquote() << "LOG FILE CLEANUP: Failed removing file:" << entry.fileName();
    }
    ZemvoPrivateFiles::makeOwnFolder(folder.absolutePath());
}

QString ZemvoLogger::formatLine(QtMsgType type, const QString &message, const QDateTime &arrival)
{
    const bool valid = arrival.isValid() && arrival.date().isValid() && arrival.time().isValid();
    const QString stamp = valid ? arrival.toString(QStringLiteral("ddd MMM d hh:mm:ss.zzz"))
                                : QStringLiteral("Warning, datetime is NOT set");
    // Characters the local 8-bit encoding cannot hold become '?'; the text
    // also ends at its first NUL, as it would through a C string.
    const QString text = QString::fromUtf8(message.toLocal8Bit().constData());
    return QStringLiteral("%1 %2: %3\n").arg(stamp, levelName(type), text);
}

void ZemvoLogger::slotLogger(QtMsgType type, QString msg, QString, int, QString, QDateTime dt)
{
    const QByteArray line = formatLine(type, msg, dt).toLocal8Bit();
    debuggerOutput(line);
    QString error;
    if (m_logFile.isOpen()) {
        error = QStringLiteral("Error:  File is open. Cannot log msg... %1\n").arg(m_logFile.fileName());
    } else if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_logFile.write(line);
        m_logFile.flush();
        m_logFile.close();
    } else {
        error = QStringLiteral("Error:  File failed to open... %1\n").arg(m_logFile.fileName());
    }
    if (!error.isEmpty())
        debuggerOutput(error.toLocal8Bit());
}
