// Support functions: the archive of the log files for the support team,
// clearing the logs, the open-source notices and the proxy credentials.
#include "zemvoQuickMain.h"

#include "DashboardData.h"
#include "ProductIdentity.h"
#include "ZemvoQuickLog.h"

#include "ZemvoLogger.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoProxyCredentials.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr qint64 kCopyBlock = 4096;
constexpr int kClearedNoticeMs = 1000;

QFileInfoList logFiles()
{
    return ZemvoLogger::logDirectory().entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
}

// The archive holds the user's logs: it is made readable by the user only
// from the start. An existing file of that name is overwritten. Empty when
// it opened, else why not.
QString openPrivate(QFile &file)
{
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return qt_error_string(errno);
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

// One entry: false (with its log line) when it cannot be written whole.
bool addLogFile(QuaZip &zip, const QFileInfo &log, const QString &archivePath)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(log.fileName(), log.filePath()), nullptr, 0, Z_DEFLATED,
                    Z_DEFAULT_COMPRESSION)) {
        qCDebug(lcQuick).noquote() << "SAVE LOGS: Couldn't open " + log.fileName() + " in " + archivePath;
        return false;
    }
    QFile file(log.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcQuick).noquote() << "SAVE LOGS: Couldn't open " + log.filePath();
        return false;
    }
    while (!file.atEnd()) {
        const QByteArray block = file.read(kCopyBlock);
        if (block.size() < 1) {
            qCDebug(lcQuick).noquote() << "SAVE LOGS: Couldn't read " + log.filePath();
            return false;
        }
        if (entry.write(block) < block.size()) {
            qCDebug(lcQuick).noquote() << "SAVE LOGS: Couldn't write to " + log.filePath() + " in " + archivePath;
            return false;
        }
    }
    file.close();
    entry.close();
    return entry.getZipError() == UNZ_OK;
}

QString tr(const char *text) { return QCoreApplication::translate("zemvoQuickMain", text); }

// Writes the archive of every log file at `path`, making its folder (0700)
// when it is missing. Empty when the archive is whole; otherwise why not,
// and no part of an archive is left behind.
QString writeLogsArchive(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!ZemvoPrivateFiles::makeFolder(folder)) {
        const int why = errno != 0 ? errno : ENOTDIR; // 0: something else has that name
        return tr("the folder %1 could not be made (%2)").arg(QDir::toNativeSeparators(folder), qt_error_string(why));
    }
    QFile archive(path);
    const QString openError = openPrivate(archive);
    if (!openError.isEmpty())
        return openError;
    QuaZip zip(&archive);
    if (!zip.open(QuaZip::mdCreate)) {
        archive.remove();
        return tr("the archive could not be started");
    }
    qCDebug(lcQuick).noquote() << "SAVE LOGS: creating logs archive = " + path;
    const QFileInfoList logs = logFiles();
    for (const QFileInfo &log : logs) {
        if (!addLogFile(zip, log, path)) {
            zip.close();
            archive.remove();
            return tr("the log file %1 could not be added").arg(log.fileName());
        }
    }
    zip.setComment(QStringLiteral("Zemvo Customer Support Logs"));
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        archive.remove();
        return tr("the archive could not be finished");
    }
    return QString();
}

} // namespace

QString zemvoQuickMain::defaultLogsArchiveName(const QDateTime &now)
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
           + QStringLiteral("/%1-logs_%2_%3.zip")
                 .arg(productName(), now.date().toString(Qt::ISODate), now.time().toString(QStringLiteral("hh-mm-ss")));
}

// Runs to its end on the GUI thread and always reports: the window's
// "saving" state ends with the archive's place or the reason it failed.
void zemvoQuickMain::slotArchiveLogs(QString logsArchiveName)
{
    QString path = logsArchiveName;
    if (path.isEmpty()) {
        path = defaultLogsArchiveName(QDateTime::currentDateTime());
        qCDebug(lcQuick).noquote() << "SAVE LOGS: no archive specified, so using default, " + path;
    }
    const QString error = writeLogsArchive(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (error.isEmpty())
        qCDebug(lcQuick).noquote() << "SAVE LOGS: completed.";
    else
        qCWarning(lcQuick).noquote() << "SAVE LOGS: failed: " + error;
    if (m_dashboard)
        m_dashboard->reportLogsOperation(error.isEmpty() ? tr("The logs are saved in %1.").arg(shown)
                                                         : tr("The logs could not be saved in %1: %2.").arg(shown, error));
}

void zemvoQuickMain::slotClearLogs()
{
    const QFileInfoList logs = logFiles();
    for (const QFileInfo &log : logs)
        QFile::remove(log.absoluteFilePath());
    qCInfo(lcQuick).noquote() << "CLEAR LOGS: completed.";
    if (m_dashboard)
        QTimer::singleShot(kClearedNoticeMs, m_dashboard.data(), [dashboard = m_dashboard] {
            dashboard->reportLogsOperation(tr("The logs are cleared."));
        });
}

// Made once, kept for later calls; centred on the primary screen at half
// its size every time.
void zemvoQuickMain::slotOpenSourceClicked()
{
    if (!m_openSourceWindow) {
        m_openSourceWindow = new QMainWindow;
        m_openSourceWindow->setWindowTitle(tr("Open Source"));
        QFile notices(QStringLiteral(":/etc/opensource.txt"));
        if (notices.open(QIODevice::ReadOnly)) {
            auto *text = new QPlainTextEdit(m_openSourceWindow);
            m_openSourceWindow->setCentralWidget(text);
            text->appendPlainText(QString::fromUtf8(notices.readAll()));
            text->setReadOnly(true);
            text->moveCursor(QTextCursor::Start);
        }
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    m_openSourceWindow->resize(available.width() / 2, available.height() / 2);
    m_openSourceWindow->move((available.width() - m_openSourceWindow->width()) / 2,
                             (available.height() - m_openSourceWindow->height()) / 2);
    m_openSourceWindow->show();
}

// The password is never logged.
void zemvoQuickMain::slotSetProxySettings(QString username, QString password)
{
    qCDebug(lcQuick).noquote() << "slotSetProxySettings: proxy settings: user = " + username;
    ZemvoProxyCredentials::set(username, password);
    startConnectionCheck();
    emit sigProxyCredentialsGiven(username, password);
}
