// Support functions: the archive of the log files for the support team,
// clearing the logs, the open-source notices and the proxy credentials.
#include "zemvoQuickMain.h"

#include "DashboardData.h"
#include "ProductIdentity.h"
#include "ZemvoQuickLog.h"

#include "ZemvoLogger.h"
#include "ZemvoProxyCredentials.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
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
// from the start. An existing file of that name is overwritten.
bool openPrivate(QFile &file)
{
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    return file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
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

} // namespace

QString zemvoQuickMain::defaultLogsArchiveName(const QDateTime &now)
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
           + QStringLiteral("/%1-logs_%2_%3.zip")
                 .arg(productName(), now.date().toString(Qt::ISODate), now.time().toString(QStringLiteral("hh-mm-ss")));
}

void zemvoQuickMain::slotArchiveLogs(QString logsArchiveName)
{
    QString path = logsArchiveName;
    if (path.isEmpty()) {
        path = defaultLogsArchiveName(QDateTime::currentDateTime());
        qCDebug(lcQuick).noquote() << "SAVE LOGS: no archive specified, so using default, " + path;
    }
    QFile archive(path);
    QuaZip zip(&archive);
    if (!openPrivate(archive) || !zip.open(QuaZip::mdCreate)) {
        qCDebug(lcQuick).noquote() << "SAVE LOGS: couldn't open " + path;
        return;
    }
    qCDebug(lcQuick).noquote() << "SAVE LOGS: creating logs archive = " + path;
    const QFileInfoList logs = logFiles();
    for (const QFileInfo &log : logs) {
        if (!addLogFile(zip, log, path)) {
            zip.close();
            return;
        }
    }
    zip.setComment(QStringLiteral("Zemvo Customer Support Logs"));
    zip.close();
    qCDebug(lcQuick).noquote() << "SAVE LOGS: completed.";
    if (m_dashboard)
        emit m_dashboard->logsOperationComplete();
}

void zemvoQuickMain::slotClearLogs()
{
    const QFileInfoList logs = logFiles();
    for (const QFileInfo &log : logs)
        QFile::remove(log.absoluteFilePath());
    qCInfo(lcQuick).noquote() << "CLEAR LOGS: completed.";
    if (m_dashboard)
        QTimer::singleShot(kClearedNoticeMs, m_dashboard.data(), [dashboard = m_dashboard] {
            emit dashboard->logsOperationComplete();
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
}
