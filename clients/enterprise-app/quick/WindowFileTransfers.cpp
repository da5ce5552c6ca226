/*
 * Carries files between the window and the transfer service. Dropped files are checked and staged,
 * and each one accepted in the dialog is scheduled for upload; once stored, it is sent to its
 * conversation as a file message. An upload is first remembered under its path and moves to its
 * guid with the first status, so errors and retries can find it. Downloads are remembered twice:
 * as awaited, which decides whether an error shows a box, and as asked, which lets a retry repeat
 * the request.
 */
#include "WindowFileTransfers.h"

#include "EnvironmentMgr.h"
#include "FileSharePrepareModel.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoFileTransferThread.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"
#include "zemvoQuickMain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

using ZemvoCore::ZemvoRuntime;

namespace {

// The last part of the name in capitals: "report.tar.gz" gives "GZ". "README" gives "NONE", and so
// does ".profile", because the empty part before its dot is skipped.
QString extensionOf(const QString &path)
{
    const QStringList parts = QFileInfo(path).fileName().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? QStringLiteral("NONE") : parts.last().toUpper();
}

// A drop from QML gives a list of variants; a paste a list of URLs.
QList<QUrl> urlsOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QList<QUrl>>())
        return value.value<QList<QUrl>>();
    QList<QUrl> urls;
    // An entry that is no URL becomes an empty one, which dropFiles() then refuses as not local.
    for (const QVariant &item : value.toList())
        urls << item.toUrl();
    return urls;
}

} // namespace

WindowFileTransfers::WindowFileTransfers(zemvoQuickMain *front, FileSharePrepareModel *staging)
    : QObject(front), m_front(front), m_staging(staging)
{
    if (m_staging)
        connect(m_staging, &FileSharePrepareModel::uploadAccepted, this, [this](const FileSharePrepareItem &item) {
            upload(item.convo, item.url.toLocalFile(), item.newFileName);
        });
    ZemvoFileTransferService *service = ZemvoRuntime::getFileTransferService();
    // Without the service nothing reports back, but the staging connection above is already made.
    if (!service)
        return;
    connect(service, &ZemvoFileTransferService::statusChanged, this, &WindowFileTransfers::onStatus);
    connect(service, &ZemvoFileTransferService::fileUploadCompleted, this, &WindowFileTransfers::onUploaded);
    connect(service, &ZemvoFileTransferService::fileUploadError, this, &WindowFileTransfers::onUploadError);
    connect(service, &ZemvoFileTransferService::fileDownloadError, this, &WindowFileTransfers::onDownloadError);
    // Only the waiting mark goes; the request itself stays in m_downloadAsked.
    connect(service, &ZemvoFileTransferService::fileDownloadCompleted, this,
            [this](const QString &guid) { m_downloads.remove(guid); });
    connect(service, &ZemvoFileTransferService::fileDownloadOpen, this,
            [](const QString &file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); });
}

QString WindowFileTransfers::refusal(const QString &path)
{
    const QFileInfo file(path);
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!file.isFile() || !file.isReadable())
        return tr("%1 cannot be read.").arg(file.fileName());
    const QString extension = extensionOf(path);
    if (environment && environment->isFileTypeBlacklisted(extension))
        return tr("Files of type %1 cannot be sent on this network.").arg(extension);
    // No environment, a limit of zero or one that is not a number all mean no size check. A file
    // of exactly the limit passes.
    const qint64 limit = environment ? environment->maxUploadSize().toLongLong() : 0;
    if (limit > 0 && file.size() > limit)
        return tr("%1 is larger than the %2 this network allows.")
            .arg(file.fileName(), QLocale().formattedDataSize(limit));
    return QString();
}

QString WindowFileTransfers::freeTarget(const QString &folder, const QString &name)
{
    // Only the last path part is kept, so "../../docs/report.pdf" becomes "report.pdf" and the
    // target stays inside the folder. Names that are empty or mean a folder become "file".
    QString base = QFileInfo(name).fileName().trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("file");
    const QDir dir(folder);
    const QFileInfo parts(base);
    // The whole suffix is kept behind the number: if "data.tar.gz" is taken, the next try is "data
    // (1).tar.gz", then "data (2).tar.gz".
    const QString suffix = parts.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + parts.completeSuffix();
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(dir.filePath(candidate)); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(parts.baseName()).arg(n).arg(suffix);
    return dir.filePath(candidate);
}

// Checks the whole batch first and collects a reason for each refused file, so the user sees all
// problems in one box.
void WindowFileTransfers::dropFiles(const QVariant &urls, const QString &vGroupID, bool fromClipboard)
{
    QList<QUrl> paths;
    QStringList problems;
    for (const QUrl &url : urlsOf(urls)) {
        if (!url.isLocalFile()) {
            problems << tr("Only files on this computer can be sent.");
            continue;
        }
        const QString path = url.toLocalFile();
        const QString why = refusal(path);
        if (why.isEmpty())
            paths << QUrl::fromLocalFile(path);
        else
            problems << why;
    }
    // One refused file stops the batch; the good ones are not staged either.
    if (!problems.isEmpty()) {
        m_front->showNewMessageBox(problems.join(QLatin1Char('\n')), tr("File Not Sent"), {}, -1, false, QString());
        return;
    }
    // The group id only tells that a conversation is open. The upload later goes to the
    // conversation named in the staged item.
    if (vGroupID.isEmpty() || paths.isEmpty() || !m_staging)
        return;
    // Files left from an earlier batch would otherwise be offered again with this one.
    m_staging->clearItems();
    if (!m_staging->addFiles(paths, fromClipboard)) {
        const qint64 limit = EnvironmentMgr::instance() ? EnvironmentMgr::instance()->maxUploadSize().toLongLong() : 0;
        m_front->showNewMessageBox(tr("The file you are attempting to upload exceeds the maximum file size of ")
                                       + QLocale().formattedDataSize(limit) + tr(" set by your administrator."),
                                   tr("File Not Sent"), {}, -1, false, QString());
        return;
    }
    // Nothing is uploaded yet: that starts when the staging model reports an accepted item.
    zemvoQuickMain::invokeMainWindow("showFileShareDialog", {});
}

void WindowFileTransfers::upload(const QString &vGroupID, const QString &path, const QString &name)
{
    Upload next{vGroupID, path, QString(), {}, {}};
    // A chosen name loses any folder part, and a blank one falls back to the file's own name. The
    // type below comes from the file on disk, not from the chosen name.
    next.info.name = name.trimmed().isEmpty() ? QFileInfo(path).fileName() : QFileInfo(name.trimmed()).fileName();
    next.info.metadata.mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    upload(next);
}

// The common end of file uploads, voice memos and retries.
void WindowFileTransfers::upload(const Upload &next)
{
    Upload pending = next;
    // Kept for the error box, which has only the guid to look the upload up by.
    pending.name = next.info.name;
    // The guid is the worker's: the first status names it with the path.
    m_uploads.insert(QStringLiteral("pending:") + next.path, pending);
    // The entry must exist before this call, as the first status looks for it. Empty contents mean
    // that the path is a file to read; otherwise the bytes are sent and the path is just a label.
    const bool scheduled = next.contents.isEmpty()
                               ? ZemvoRuntime::scheduleUpload(next.vGroupID, next.path, next.info, 0)
                               : ZemvoRuntime::scheduleUploadData(next.vGroupID, next.path, next.contents, next.info);
    if (!scheduled) {
        // No status will come to claim the entry, so it is taken back here.
        m_uploads.remove(QStringLiteral("pending:") + next.path);
        m_front->showNewMessageBox(tr("Files cannot be sent right now."), tr("File Not Sent"), {}, -1, false, QString());
    }
}

void WindowFileTransfers::uploadVoiceMemo(const QString &vGroupID, const QString &name, const QByteArray &wav,
                                          qint64 durationMs)
{
    // Empty bytes must stop here: upload() would take them for a file on disk and try to read the
    // label as a path.
    if (wav.isEmpty()) {
        m_front->showNewMessageBox(tr("The voice memo could not be sent."), tr("File Not Sent"), {}, -1, false,
                                   QString());
        return;
    }
    Upload memo{vGroupID, QString(), QString(), {}, wav};
    memo.info.name = (name.trimmed().isEmpty() ? tr("voice memo") : QFileInfo(name.trimmed()).fileName())
                     + QStringLiteral(".wav");
    // A label unique to this memo that ends in its name, as the progress
    // shows it; no file of that name exists.
    memo.path = QStringLiteral("memo-%1/%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), memo.info.name);
    memo.info.metadata.mimeType = QStringLiteral("audio/x-wav");
    memo.info.metadata.hasAudioData = true;
    memo.info.metadata.audioDuration = durationMs;
    upload(memo);
}

void WindowFileTransfers::onStatus(const QString &uuid, const QString &status, float progress,
                                   const QString &finalFileName)
{
    const QString pendingKey = QStringLiteral("pending:") + finalFileName;
    // Moves the entry on the first status: "pending:/tmp/a.pdf" becomes the guid's own key, and
    // later statuses find the guid and skip this. A status with no pending entry goes straight to
    // the progress bar.
    if (!m_uploads.contains(uuid) && m_uploads.contains(pendingKey))
        m_uploads.insert(uuid, m_uploads.take(pendingKey));
    zemvoQuickMain::invokeMainWindow("updateFileProgressBar",
                                     {uuid, status, double(progress), QFileInfo(finalFileName).fileName()});
}

// Works from the signal's arguments and not from m_uploads, so an upload resumed from an earlier
// run is sent as well.
void WindowFileTransfers::onUploaded(const QString &vGroupID, const QString &guid, const ZemvoCore::FileInfo &file)
{
    m_uploads.remove(guid);
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    // A conversation that is gone and a body that could not be built both end in the box below.
    const QByteArray body = convo ? ZemvoCore::buildFileMessageBody(file, convo) : QByteArray();
    if (body.isEmpty()) {
        m_front->showNewMessageBox(tr("%1 could not be sent.").arg(file.name), tr("File Not Sent"), {}, -1, false,
                                   QString());
        return;
    }
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_FileShare, convo, body, QString(), nullptr, {},
                                         false);
    // The name is copied because the callback can run after this slot has returned, when the
    // reference to the file is no longer valid.
    const auto failed = [this, name = file.name] {
        m_front->showNewMessageBox(tr("%1 could not be sent.").arg(name), tr("File Not Sent"), {}, -1, false,
                                   QString());
    };
    // The context is released here only when the send was not accepted.
    if (!ZemvoRuntime::sendMessageWithCallbacks(context, this, {}, failed))
        context->deleteLater();
}

void WindowFileTransfers::onUploadError(const QString &guid)
{
    // Uploads that were cancelled or are not in the table fail without a box.
    if (!m_uploads.contains(guid))
        return;
    // The entry stays in the table while the box is open, since a retry needs its path, details
    // and bytes.
    const QString name = m_uploads.value(guid).name;
    m_front->showNewMessageBox(tr("%1 could not be uploaded.").arg(name), tr("Upload Failed"),
                               {tr("Retry"), tr("Cancel")}, 0, false, QString(), [this, guid](int button) {
                                   // Button 0 is Retry; any other answer forgets the upload.
                                   if (button == 0)
                                       retryUpload(guid);
                                   else
                                       m_uploads.remove(guid);
                               });
}

void WindowFileTransfers::retryUpload(const QString &guid)
{
    // Taken out because the new attempt is filed afresh under its path until a status names its
    // guid. An unknown guid yields an empty entry, whose empty path stops the retry. A memo passes
    // through its label and is sent again from the bytes in the entry.
    const Upload failed = m_uploads.take(guid);
    if (!failed.path.isEmpty())
        upload(failed);
}

// Uploads of an earlier run have no entry in m_uploads, so a failure of theirs shows no box here.
void WindowFileTransfers::resumeUploads()
{
    ZemvoRuntime::fileTransferCommand(ZemvoFileTransferThread::retryUploadCommand, QString());
}

void WindowFileTransfers::cancel(const QString &guid, bool upload)
{
    if (guid.isEmpty())
        return;
    // Forgotten before the command goes out, so an error that the cancel may cause finds no entry
    // and shows no box. What was asked for a download is kept for retryDownload().
    if (upload)
        m_uploads.remove(guid);
    else
        m_downloads.remove(guid);
    ZemvoRuntime::fileTransferCommand(upload ? ZemvoFileTransferThread::cancelUploadCommand
                                             : ZemvoFileTransferThread::cancelDownloadCommand,
                                      guid);
}

void WindowFileTransfers::retryDownload(const QString &guid)
{
    if (!m_downloadAsked.contains(guid)) {
        qCInfo(lcQuick) << "FILE TRANSFERS: Nothing to retry for that download.";
        return;
    }
    qCInfo(lcQuick) << "FILE TRANSFERS: Retrying a download.";
    // A copy, because download() writes to the same table while it still uses these values.
    const Download asked = m_downloadAsked.value(guid);
    download(guid, asked.domain, asked.keyHex, asked.name, asked.open);
}

void WindowFileTransfers::onDownloadError(const QString &guid)
{
    // Only what the window asked for: blobs of other parts report their own.
    if (!m_downloads.remove(guid))
        return;
    m_front->showNewMessageBox(tr("The file could not be downloaded. It may have been changed or removed."),
                               tr("Download Failed"), {}, -1, false, QString());
}

void WindowFileTransfers::download(const QString &guid, const QString &domain, const QString &keyHex,
                                   const QString &name, bool open)
{
    QString folder;
    if (open) {
        // Opened files are the user's plain text: a folder of their own.
        folder = getTempDir().filePath(QStringLiteral("opened"));
        // Mode 0700 leaves the folder to its owner alone. One that already exists is simply used.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            onDownloadError(guid);
            return;
        }
    } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        // A first download makes the user's downloads folder.
        if (!QFileInfo::exists(folder) && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            onDownloadError(guid);
            return;
        }
    }
    // Both records come before the scheduling: a refusal below needs the waiting mark to show its
    // box, and a retry needs the request.
    m_downloads.insert(guid);
    m_downloadAsked.insert(guid, {domain, keyHex, name, open});
    // The name is chosen anew on each request, so a second save of "a.pdf" becomes "a (1).pdf"
    // instead of replacing the first.
    const QString target = freeTarget(folder, name);
    if (!ZemvoRuntime::scheduleDownload(guid, domain, QByteArray::fromHex(keyHex.toLatin1()), target, true, open))
        onDownloadError(guid);
}
