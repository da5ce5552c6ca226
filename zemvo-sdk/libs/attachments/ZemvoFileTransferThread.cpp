/*
 * Runs the attachment transfers on their own thread. A login builds the store that all transfers
 * use. Downloads land in a partial file, are authenticated and then renamed to their guid; uploads
 * are encrypted into a staging folder, sent and renamed likewise. m_transfers holds the running
 * jobs by guid, and m_pendingUploads those uploads that a journal lets a later run resume. Jobs
 * keep a bare pointer to the store, so they are stopped before it is replaced.
 */
#include "ZemvoFileTransferThread.h"

#include "ZemvoDBAdapter.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoAppContext.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileProxyStore.h"
#include "ZemvoNAM.h"
#include "ZemvoS3Download.h"
#include "ZemvoS3Store.h"
#include "ZemvoS3Upload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

// The one definition of this category; the service's source only declares it.
Q_LOGGING_CATEGORY(lcFileTransfer, "zemvo.attachments")

namespace {

QString attachmentPath(const QString &name)
{
    return getAttachmentsDir().filePath(name);
}

// Lies in the attachments folder itself, so that moveInto can rename it to its final name within
// one file system.
QString partialPath(const QString &guid)
{
    return attachmentPath(guid + QStringLiteral("_tmp"));
}

// Staged uploads wait in a folder of their own: the sweeps of the
// attachments folder (stale partial files at sign-in, attachments no
// message names) would take them before a resume could.
QString uploadsFolder()
{
    return attachmentPath(QStringLiteral("uploads"));
}

QString uploadPath(const QString &guid)
{
    const QString folder = uploadsFolder();
    // Made on demand, and one level only, so the attachments folder must exist. A folder that is
    // already there is fine. After another error the path is still returned, and writing to it
    // fails there.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: The folder of staged uploads cannot be made.";
    return folder + QStringLiteral("/") + guid + QStringLiteral("_upload_tmp");
}

// A rename never shows a half-written file under the final name, but it works only within one file
// system. False leaves the source where it was.
bool moveInto(const QString &from, const QString &to)
{
    QFile::remove(to);
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// 512 of 2048 bytes gives 25. A total of zero, or the negative one that Qt reports for an unknown
// length, gives 0, and a count beyond the total is held at 100.
int percent(qint64 done, qint64 total)
{
    return total > 0 ? int(qBound<qint64>(0, done * 100 / total, 100)) : 0;
}

} // namespace

ZemvoFileTransferThread::ZemvoFileTransferThread(QObject *parent) : QObject(parent)
{
    registerFileInfoMetaTypes();
}

ZemvoFileTransferThread::~ZemvoFileTransferThread()
{
    // Closing is no reason to lose an upload: it goes on at the next start.
    suspendUploads();
    // Comes after suspendUploads, which has taken the journaled uploads out of m_transfers; what
    // is left, downloads and blob uploads, cannot be resumed and is cancelled.
    cancelAll();
}

// Stops the journaled uploads but keeps their journal entries and staged files, which is all that
// resumeUploads needs. Downloads and blob uploads are stepped over and stay in m_transfers.
void ZemvoFileTransferThread::suspendUploads()
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        auto *up = qobject_cast<ZemvoS3Upload *>(it.value());
        if (!up || !m_pendingUploads.contains(it.key())) {
            ++it;
            continue;
        }
        up->suspend();
        up->deleteLater();
        it = m_transfers.erase(it);
    }
    // forgetUpload and the partsChanged handler act only on guids in this map, so once it is empty
    // a late signal from a suspended job cannot alter the journal.
    m_pendingUploads.clear();
}

// Gives 36 characters, upper-case hex digits in five groups joined by hyphens; the guid serves as
// object name and as file name.
QString ZemvoFileTransferThread::newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A store exists from a successful login until logout. The argument only completes the log line;
// telling the caller's listeners of the refusal is left to the caller.
bool ZemvoFileTransferThread::ready(const QString &what)
{
    if (m_store)
        return true;
    qCWarning(lcFileTransfer).noquote() << "FILE TRANSFER THREAD: No file store is configured;" << what << "is refused.";
    return false;
}

void ZemvoFileTransferThread::slotLogin(const QString &bucketId, const QString &key, const QString &secret,
                                        const QString &url, const QString &region, int locale)
{
    Q_UNUSED(locale)
    suspendUploads();
    // Before the store is replaced below: a running job still points to the old one.
    cancelAll();
    const QUrl endpoint(url);
    if (!endpoint.isValid() || (endpoint.scheme() != QLatin1String("https") && endpoint.scheme() != QLatin1String("http"))
        || bucketId.isEmpty()) {
        qCCritical(lcFileTransfer) << "FILE TRANSFER THREAD: The object store settings are not usable.";
        return;
    }
    // Made here and not in the constructor: the slot runs on the transfer thread, where the
    // manager has to live. Later logins use it again.
    if (!m_network)
        m_network = new ZemvoNAM(this);
    m_store = std::make_unique<ZemvoS3Store>(endpoint, bucketId, key, secret.toUtf8(), region, m_network);
    qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Object store configured.";
    // Needs the new store, so it comes last.
    resumeUploads();
}

// Starts the journaled uploads that are not moving. An empty argument means all of them and also
// sweeps the staging folder; a guid limits it to that upload and leaves the folder alone.
void ZemvoFileTransferThread::resumeUploads(const QString &only)
{
    if (!m_store)
        return;
    QList<ZemvoPendingUpload> journal;
    // Without the journal every staged file would look forgotten.
    if (!ZemvoUploadJournal::all(&journal))
        return;
    if (only.isEmpty())
        sweepStagedUploads(journal);
    for (const ZemvoPendingUpload &pending : journal) {
        // A second job for the same guid would read the same staged file and push the first out of
        // m_transfers.
        if (m_transfers.contains(pending.guid) || (!only.isEmpty() && pending.guid != only))
            continue;
        // The name is checked before it becomes part of a path. An entry with a bad name or
        // without its staged file can never be sent, so it leaves the journal.
        if (!ZemvoObjectStore::isValidObjectName(pending.guid) || !QFileInfo::exists(uploadPath(pending.guid))) {
            ZemvoUploadJournal::remove(pending.guid);
            continue;
        }
        qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Resuming an upload.";
        startUpload(pending);
    }
}

// A staged file that no journal entry names and that is not moving was
// left by a run that ended before it could clean up.
void ZemvoFileTransferThread::sweepStagedUploads(const QList<ZemvoPendingUpload> &journal)
{
    QSet<QString> kept;
    for (const ZemvoPendingUpload &pending : journal)
        kept.insert(pending.guid);
    const QString suffix = QStringLiteral("_upload_tmp");
    const QDir folder(uploadsFolder());
    for (const QString &name : folder.entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden)) {
        // "AB12_upload_tmp" gives "AB12". The suffix must stay the one that uploadPath appends, or
        // no staged file would be recognised.
        const QString guid = name.left(name.size() - suffix.size());
        // Blob uploads are staged in this folder without a journal entry; the look into
        // m_transfers is what protects theirs.
        if (!kept.contains(guid) && !m_transfers.contains(guid))
            QFile::remove(folder.filePath(name));
    }
}

// Touches the journal only for an upload this run is tracking, so calling it again does nothing.
void ZemvoFileTransferThread::forgetUpload(const QString &guid)
{
    if (m_pendingUploads.remove(guid))
        ZemvoUploadJournal::remove(guid);
}

// The server keeps the files: transfers go through its file proxy, shown
// by the signed-in session's credentials.
void ZemvoFileTransferThread::slotLoginProxy(int locale)
{
    Q_UNUSED(locale)
    suspendUploads();
    cancelAll();
    // Dropped before the checks, so that a refused proxy login leaves no store and ready() turns
    // transfers away.
    m_store.reset();
    const QUrl upload(ZemvoAppContext::fileProxyUploadURL());
    const QUrl download(ZemvoAppContext::fileProxyDownloadURL());
    if (upload.scheme() != QLatin1String("https") || download.scheme() != QLatin1String("https")) {
        qCCritical(lcFileTransfer) << "FILE TRANSFER THREAD: The file proxy's addresses are not usable.";
        return;
    }
    const ZemvoFileProxyStore::Session session = ZemvoFileProxyStore::activeSession();
    // All three credentials are needed, and the store copies them when it is built, so an
    // incomplete session is refused here and not at the first request.
    if (!session.isComplete()) {
        qCCritical(lcFileTransfer) << "FILE TRANSFER THREAD: No signed-in session to log in to the file proxy with.";
        return;
    }
    if (!m_network)
        m_network = new ZemvoNAM(this);
    m_store = std::make_unique<ZemvoFileProxyStore>(upload, download, session, m_network);
    qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Logged in to the file proxy.";
    resumeUploads();
}

void ZemvoFileTransferThread::slotLogout()
{
    // Without a suspendUploads before it, this cancels the journaled uploads along with the rest.
    // The jobs stop first because they point to the store that the next line destroys.
    cancelAll();
    m_store.reset();
    qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Logged out.";
}

void ZemvoFileTransferThread::cancelAll()
{
    // A job's finished handler removes its own entry from m_transfers, so the loop walks a copy
    // that no handler can change. The members are emptied beforehand, so a handler that runs
    // during cancel() finds no waiting requests to serve.
    const auto transfers = m_transfers;
    m_transfers.clear();
    m_waiting.clear();
    m_cancelled.clear();
    for (const QPointer<QObject> &transfer : transfers) {
        if (auto *down = qobject_cast<ZemvoS3Download *>(transfer))
            down->cancel();
        else if (auto *up = qobject_cast<ZemvoS3Upload *>(transfer))
            up->cancel();
    }
}

// Starts one job and ties its end to done(). The caller makes sure that a store exists and that
// the guid is not already moving; checking and placing the received file is left to done().
void ZemvoFileTransferThread::download(const QString &guid, const std::function<void(qint64, qint64)> &onProgress,
                                       const Done &done)
{
    auto *job = new ZemvoS3Download(m_store.get(), guid, partialPath(guid), this);
    m_transfers.insert(guid, job);
    connect(job, &ZemvoS3Download::progress, this, onProgress);
    connect(job, &ZemvoS3Download::finished, this, [this, job, guid, done](bool ok, const QString &error) {
        // The guid may belong to a newer job by now, and that entry must stay. Removing our own
        // before done() runs lets done() find the guid free.
        if (m_transfers.value(guid) == job)
            m_transfers.remove(guid);
        // The job is still emitting this signal, so it cannot be deleted on the spot.
        job->deleteLater();
        done(ok, error);
    });
    // Last, so that a job that ends at once already has its entry and its handlers.
    job->start();
}

// Sends one staged file. With a journal entry the job picks up the parts already stored and
// records each new one; without it, as for blobs, a broken upload is not resumed. The pointer is
// read only during this call, so the entry may go away afterwards.
void ZemvoFileTransferThread::upload(const QString &sourcePath, const QString &guid,
                                     const std::function<void(qint64, qint64)> &onProgress, const Done &done,
                                     const ZemvoPendingUpload *journal)
{
    auto *job = new ZemvoS3Upload(m_store.get(), sourcePath, guid, this);
    m_transfers.insert(guid, job);
    if (journal) {
        job->resumeFrom(journal->uploadId, journal->etags);
        connect(job, &ZemvoS3Upload::partsChanged, this,
                [this, guid](const QString &uploadId, const QStringList &etags) {
                    const auto it = m_pendingUploads.find(guid);
                    // Once the upload is forgotten or suspended, saving here would put an outdated
                    // entry back into the journal.
                    if (it == m_pendingUploads.end())
                        return;
                    it->uploadId = uploadId;
                    it->etags = etags;
                    // Saved at each change, so that a restart repeats no part that is already
                    // recorded.
                    ZemvoUploadJournal::save(*it);
                    if (!etags.isEmpty())
                        qCInfo(lcFileTransfer).noquote()
                            << "FILE TRANSFER THREAD: Upload part" << etags.size() << "stored.";
                });
    }
    connect(job, &ZemvoS3Upload::progress, this, onProgress);
    connect(job, &ZemvoS3Upload::finished, this, [this, job, guid, done](bool ok, const QString &error) {
        if (m_transfers.value(guid) == job)
            m_transfers.remove(guid);
        job->deleteLater();
        done(ok, error);
    });
    job->start();
}

void ZemvoFileTransferThread::slotScheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                                                   const QString &newFileName, bool showStatus, bool openAfterDownload)
{
    Q_UNUSED(domain)
    if (!ZemvoObjectStore::isValidObjectName(guid)) {
        // The guid becomes a file name, so it is checked before any path is built from it.
        qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Download refused: the file name is not a valid guid.";
        emit statusChanged(guid, QStringLiteral("error"), 0, QString());
        emit fileDownloadError(guid);
        return;
    }
    // An attachment already on the disk needs no store, which is why this comes before ready(): it
    // can be opened while logged out.
    if (QFileInfo::exists(attachmentPath(guid)))
        return finishDownload(guid, key, newFileName, showStatus, openAfterDownload);
    // A second request for a file on its way (Open while the inline image
    // comes, say) is served when it arrives.
    if (m_transfers.contains(guid)) {
        // Each waiting request keeps its own key, target and wish to open, since these may differ
        // from those of the first one.
        m_waiting[guid].append({key, newFileName, showStatus, openAfterDownload});
        return;
    }
    if (!ready(QStringLiteral("the download"))) {
        emit statusChanged(guid, QStringLiteral("error"), 0, QString());
        emit fileDownloadError(guid);
        return;
    }
    emit statusChanged(guid, QStringLiteral("downloading"), 0, QString());
    download(guid,
             [this, guid](qint64 received, qint64 total) {
                 emit fileDownloadProgress(guid, percent(received, total));
                 emit statusChanged(guid, QStringLiteral("downloading"), total > 0 ? float(received) / total : 0,
                                    QString());
             },
             [=, this](bool ok, const QString &error) {
                 // Taken before any return, so that no request is left to be served by a later
                 // download of the same guid.
                 const QList<WaitingDownload> waiting = m_waiting.take(guid);
                 if (takeCancelled(guid)) {
                     // No half file stays behind a cancelled download.
                     QFile::remove(partialPath(guid));
                     qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Download canceled.";
                     emit statusChanged(guid, QStringLiteral("canceled"), 0, QString());
                     return;
                 }
                 if (!ok) {
                     qCWarning(lcFileTransfer).noquote() << "FILE TRANSFER THREAD: Download failed:" << error;
                     emit statusChanged(guid, QStringLiteral("error"), 0, QString());
                     emit fileDownloadError(guid);
                     return;
                 }
                 // Authenticated before it takes the guid's name.
                 if (!decryptFileTo(key, partialPath(guid), QString())) {
                     // An attachment that fails its tag is dropped, so the next request fetches it
                     // anew and does not find it in the folder.
                     QFile::remove(partialPath(guid));
                     qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Download refused: the file does not "
                                                  "authenticate under its key.";
                     emit statusChanged(guid, QStringLiteral("error"), 0, QString());
                     emit fileDownloadError(guid);
                     return;
                 }
                 if (!moveInto(partialPath(guid), attachmentPath(guid))) {
                     emit statusChanged(guid, QStringLiteral("error"), 0, QString());
                     emit fileDownloadError(guid);
                     return;
                 }
                 // The stored file stays encrypted. Every request decrypts it for itself and
                 // reports its own outcome, so one bad target does not stop the others.
                 finishDownload(guid, key, newFileName, showStatus, openAfterDownload);
                 for (const WaitingDownload &next : waiting)
                     finishDownload(guid, next.key, next.newFileName, next.showStatus, next.openAfterDownload);
             });
}

// Serves one request from the stored attachment, whether it was just fetched or there before. An
// empty newFileName skips the decryption and just reports completion. After a failed decryption
// the stored copy stays.
void ZemvoFileTransferThread::finishDownload(const QString &guid, const QByteArray &key, const QString &newFileName,
                                             bool showStatus, bool openAfterDownload)
{
    Q_UNUSED(showStatus)
    if (!newFileName.isEmpty() && !decryptFileTo(key, attachmentPath(guid), newFileName)) {
        qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: The attachment could not be decrypted to its file.";
        emit statusChanged(guid, QStringLiteral("error"), 0, QString());
        emit fileDownloadError(guid);
        return;
    }
    emit statusChanged(guid, QStringLiteral("completed"), 1, newFileName);
    emit fileDownloadCompleted(guid);
    // Comes after the completion signals, when the plain file is whole and under its final name.
    if (openAfterDownload && !newFileName.isEmpty())
        emit fileDownloadOpen(newFileName);
}

// Fetches a blob to be delivered in memory. It reports no statuses, does not look for a stored
// copy, and drops a request whose guid is already moving, as m_waiting serves file downloads only.
void ZemvoFileTransferThread::slotScheduleDownloadByteArray(const QString &guid, const QString &domain,
                                                            const QByteArray &key, int flags)
{
    if (!ZemvoObjectStore::isValidObjectName(guid) || !ready(QStringLiteral("the download"))) {
        emit fileDownloadError(guid);
        return;
    }
    if (m_transfers.contains(guid))
        return;
    download(guid, [](qint64, qint64) {},
             [=, this](bool ok, const QString &error) {
                 if (takeCancelled(guid)) {
                     QFile::remove(partialPath(guid));
                     return;
                 }
                 if (!ok) {
                     qCWarning(lcFileTransfer).noquote() << "FILE TRANSFER THREAD: Download failed:" << error;
                     emit fileDownloadError(guid);
                     return;
                 }
                 finishDownloadByteArray(guid, domain, key, flags);
             });
}

void ZemvoFileTransferThread::finishDownloadByteArray(const QString &guid, const QString &domain,
                                                      const QByteArray &key, int flags)
{
    const QString partial = partialPath(guid);
    // Taken from the file as received, before the branches below move or remove it.
    const QString hash = sha512HexOfFile(partial);
    QByteArray contents;
    // Without a key the blob was sent unencrypted and is delivered as it is. A file that cannot be
    // opened leaves the contents empty and is refused below, as is a blob that is really empty.
    if (key.isEmpty()) {
        QFile file(partial);
        if (file.open(QIODevice::ReadOnly))
            contents = file.readAll();
    } else if (!decryptAttachmentFile(key, partial, contents) || contents.isEmpty()) {
        contents.clear();
    }
    if (contents.isEmpty()) {
        QFile::remove(partial);
        qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Download refused: the blob does not open under its key.";
        emit fileDownloadError(guid);
        return;
    }
    // What is kept is the downloaded form, still encrypted if there is a key; the plain contents
    // exist in memory only.
    if (flags & DOWNLOAD_SAVE_BYTE_ARRAY)
        moveInto(partial, attachmentPath(guid));
    else
        QFile::remove(partial);
    // The flags are tested in this order and at most one signal goes out, even when several are
    // set.
    if (flags & DOWNLOAD_LINK_IMAGES_FILE)
        emit fileDownloadLinkImagesCompleted(guid, domain, contents, hash);
    else if (flags & DOWNLOAD_PINNED_FILE)
        emit fileDownloadPinnedFileCompleted(guid, domain, contents, hash);
    else if (flags & DOWNLOAD_PINNED_LINK_IMAGES)
        emit fileDownloadPinnedLinkImagesCompleted(guid, domain, contents, hash);
}

void ZemvoFileTransferThread::slotScheduleUpload(const QString &convo, const QString &newFileName,
                                                 const ZemvoCore::FileInfo &fileInfo, int flags)
{
    Q_UNUSED(flags)
    ZemvoCore::FileInfo info = fileInfo;
    if (info.name.isEmpty())
        info.name = QFileInfo(newFileName).fileName();
    // The size of the plain file; the encrypted one that is sent has a header on top of it.
    info.metadata.size = QFileInfo(newFileName).size();
    describeImage(newFileName, info.metadata);
    // startUpload calls this before it returns, so the source file is read now, and later changes
    // to it do not reach the upload.
    startUpload(convo, newFileName, info, [newFileName](const QByteArray &key, const QString &encrypted) {
        return encryptFileForUpload(key, newFileName, encrypted);
    });
}

// Bytes that must never lie on the disk in the clear (a recorded voice
// memo): encrypted from memory straight into the upload's file.
void ZemvoFileTransferThread::slotScheduleUploadData(const QString &convo, const QString &label,
                                                     const QByteArray &contents, const ZemvoCore::FileInfo &fileInfo)
{
    ZemvoCore::FileInfo info = fileInfo;
    info.metadata.size = contents.size();
    startUpload(convo, label, info, [contents](const QByteArray &key, const QString &encrypted) {
        // Empty contents give an empty hash, which startUpload treats like any failed encryption.
        return contents.isEmpty() ? QString() : encryptDataForUpload(key, contents, encrypted);
    });
}

// `label` names the upload in its statuses; `encrypt` writes the
// encrypted file under the key and answers its hash (empty on failure).
void ZemvoFileTransferThread::startUpload(const QString &convo, const QString &label, ZemvoCore::FileInfo info,
                                          const std::function<QString(const QByteArray &, const QString &)> &encrypt)
{
    // Made before the store is checked, so that even a refused upload has a guid to report its
    // error under.
    const QString guid = newGuid();
    const QString newFileName = label;
    if (!ready(QStringLiteral("the upload"))) {
        emit statusChanged(guid, QStringLiteral("error"), 0, newFileName);
        emit fileUploadError(guid);
        return;
    }
    // Each upload gets a key of its own. It travels in the cloud location below, through which
    // receivers can decrypt the file.
    const QByteArray key = newAttachmentKey();
    const QString encrypted = uploadPath(guid);
    // Encrypts the whole file here on the transfer thread; other requests wait until it is done.
    const QString hash = encrypt(key, encrypted);
    if (hash.isEmpty()) {
        QFile::remove(encrypted);
        emit statusChanged(guid, QStringLiteral("error"), 0, newFileName);
        emit fileUploadError(guid);
        return;
    }
    info.metadata.fileHash = hash;
    ZemvoCloudLocation location;
    location.guid = guid;
    location.domain = m_store->domain();
    location.key = key;
    // Replaces any locations that came with the file info: they would name another object and
    // another key.
    info.metadata.cloudLocations = {location};
    // The label takes the place of the source path, as the staged file is found by its guid. The
    // empty upload id and part list mean that nothing has been sent yet.
    const ZemvoPendingUpload pending{guid, convo, newFileName, info, QString(), {}};
    // Kept before the first byte moves, so that a restart finds it.
    ZemvoUploadJournal::save(pending);
    startUpload(pending);
}

// Takes new uploads and resumed ones alike. The staged file must exist, and everything else comes
// from the entry, so a resumed upload ends with the same signals as a new one.
void ZemvoFileTransferThread::startUpload(const ZemvoPendingUpload &pending)
{
    const QString guid = pending.guid;
    const QString newFileName = pending.sourcePath;
    const QString encrypted = uploadPath(guid);
    // Before upload(), because the partsChanged handler looks the entry up here.
    m_pendingUploads.insert(guid, pending);
    emit statusChanged(guid, QStringLiteral("uploading"), 0, newFileName);
    upload(encrypted, guid,
           [this, guid, newFileName](qint64 sent, qint64 total) {
               emit fileUploadProgress(guid, percent(sent, total));
               emit statusChanged(guid, QStringLiteral("uploading"), total > 0 ? float(sent) / total : 0, newFileName);
           },
           [=, this](bool ok, const QString &error) {
               // Whatever the outcome, the staged file is moved or removed below, so the journal
               // must not offer it for a resume.
               forgetUpload(guid);
               if (takeCancelled(guid)) {
                   // The store may have taken the last bytes before the
                   // cancel: the object goes too.
                   QFile::remove(encrypted);
                   qCInfo(lcFileTransfer) << "FILE TRANSFER THREAD: Upload canceled.";
                   // After a logout there is no store left to send the DELETE through, so the
                   // cancel is reported at once.
                   if (!m_store) {
                       emit statusChanged(guid, QStringLiteral("canceled"), 0, newFileName);
                       return;
                   }
                   // Reported once the store has let the object go.
                   QNetworkReply *gone = m_store->send("DELETE", guid, {}, {});
                   // A reply finishes on errors too, so the status goes out even when the DELETE
                   // fails.
                   connect(gone, &QNetworkReply::finished, this, [this, gone, guid, newFileName] {
                       gone->deleteLater();
                       emit statusChanged(guid, QStringLiteral("canceled"), 0, newFileName);
                   });
                   return;
               }
               // The staged file becomes the local copy, so a later download of this guid is
               // served from the disk. A failed move counts as a failed upload.
               if (!ok || !moveInto(encrypted, attachmentPath(guid))) {
                   QFile::remove(encrypted);
                   qCWarning(lcFileTransfer).noquote() << "FILE TRANSFER THREAD: Upload failed:" << error;
                   emit statusChanged(guid, QStringLiteral("error"), 0, newFileName);
                   emit fileUploadError(guid);
                   return;
               }
               emit statusChanged(guid, QStringLiteral("completed"), 1, newFileName);
               // The handler holds its own copy of the entry, so the convo and the file info are
               // still there after forgetUpload.
               emit fileUploadCompleted(pending.convo, guid, pending.info);
           },
           &pending);
}

// An image's shown size travels with it, so receivers can lay it out
// before it arrives; turned as its EXIF orientation says.
void ZemvoFileTransferThread::describeImage(const QString &path, ZemvoFileMetadata &metadata)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return;
    // Read from the image's header where the format allows it, without decoding the picture.
    QSize size = reader.size();
    // Qt's value for a quarter turn is a bit that the 270 degree turn and the mirrored quarter
    // turns contain too. A picture stored as 4032 by 3024 and turned by 90 degrees is described as
    // 3024 by 4032; a half turn changes nothing.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // Some formats cannot tell their size this way; the metadata then stays as it was.
    if (!size.isValid())
        return;
    metadata.hasImageData = true;
    metadata.imageWidth = size.width();
    metadata.imageHeight = size.height();
    // A type given by the sender wins. Otherwise the reader's format is used: "jpeg" gives
    // "image/jpeg".
    if (metadata.mimeType.isEmpty())
        metadata.mimeType = QStringLiteral("image/") + QString::fromLatin1(reader.format());
}

void ZemvoFileTransferThread::slotScheduleUploadByteArray(const QByteArray &contents, const QString &guid,
                                                          const QByteArray &key, int flags)
{
    if (contents.isEmpty())
        return;
    // From here on the blob goes by this name; the guid as given, possibly empty, comes back in
    // the completion signals so that the caller can match them.
    const QString name = guid.isEmpty() ? newGuid() : guid;
    if (!ZemvoObjectStore::isValidObjectName(name) || !ready(QStringLiteral("the upload"))) {
        emit fileUploadError(name);
        return;
    }
    const QString staged = uploadPath(name);
    // Without a key the bytes are sent as they are.
    const bool staged_ok = key.isEmpty() ? writePrivateFile(staged, contents)
                                         : !encryptDataForUpload(key, contents, staged).isEmpty();
    if (!staged_ok) {
        QFile::remove(staged);
        emit fileUploadError(name);
        return;
    }
    // Read now, because a login or logout may have replaced the store when the upload ends.
    const QString domain = m_store->domain();
    upload(staged, name, [](qint64, qint64) {},
           [=, this](bool ok, const QString &error) {
               if (takeCancelled(name)) {
                   QFile::remove(staged);
                   return;
               }
               if (!ok) {
                   QFile::remove(staged);
                   qCWarning(lcFileTransfer).noquote() << "FILE TRANSFER THREAD: Upload failed:" << error;
                   emit fileUploadError(name);
                   return;
               }
               // As with downloads, the saved copy is the form that was sent, encrypted if there
               // is a key.
               if (flags & UPLOAD_SAVE_BYTE_ARRAY)
                   moveInto(staged, attachmentPath(name));
               else
                   QFile::remove(staged);
               if (flags & UPLOAD_LINK_IMAGES_FILE)
                   emit fileUploadLinkImagesCompleted(guid, name, domain);
               else if (flags & UPLOAD_PINNED_FILE)
                   emit fileUploadPinnedFileCompleted(guid, name, domain);
               else if (flags & UPLOAD_PINNED_LINK)
                   emit fileUploadPinnedLinkImagesCompleted(guid, name, domain);
           });
}

// Cancelling needs a valid guid. A retry also takes an empty one and then resumes every journaled
// upload. Unknown commands are ignored.
void ZemvoFileTransferThread::slotCommand(int command, const QString &guid)
{
    if (command == cancelDownloadCommand || command == cancelUploadCommand) {
        if (!ZemvoObjectStore::isValidObjectName(guid)) {
            qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Cancel refused: the file name is not a valid guid.";
            return;
        }
        cancelTransfer(guid);
        return;
    }
    if (command == retryUploadCommand) {
        if (!guid.isEmpty() && !ZemvoObjectStore::isValidObjectName(guid)) {
            qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Retry refused: the file name is not a valid guid.";
            return;
        }
        resumeUploads(guid);
        return;
    }
    if (command != removeLocalCopiesCommand)
        return;
    // A path is accepted as well: "/some/folder/AB12" gives "AB12". The check below works on that
    // last part, so the removal stays within the names built from it.
    const QString name = QFileInfo(guid).fileName();
    if (!ZemvoObjectStore::isValidObjectName(name)) {
        qCWarning(lcFileTransfer) << "FILE TRANSFER THREAD: Removal refused: the file name is not a valid guid.";
        return;
    }
    // A running download is stopped before its partial file is removed with the other copies.
    if (QPointer<QObject> transfer = m_transfers.take(name)) {
        if (auto *down = qobject_cast<ZemvoS3Download *>(transfer))
            down->cancel();
    }
    removeLocalCopies(name);
}

void ZemvoFileTransferThread::cancelTransfer(const QString &guid)
{
    const QPointer<QObject> transfer = m_transfers.value(guid);
    if (!transfer) {
        // Nothing on its way (it ended, or never began): the window still
        // learns that the guid is no longer moving.
        emit statusChanged(guid, QStringLiteral("canceled"), 0, QString());
        return;
    }
    // Marked before cancel(), so that a finish signalled during that call already counts as a
    // cancel and not as an error.
    m_cancelled.insert(guid);
    // The requests that waited for this download are given up with it; the one "canceled" status
    // speaks for them all.
    m_waiting.remove(guid);
    if (auto *down = qobject_cast<ZemvoS3Download *>(transfer))
        down->cancel();
    else if (auto *up = qobject_cast<ZemvoS3Upload *>(transfer))
        up->cancel();
}

// A file that cannot be removed now is recorded in the files table; the
// database worker tries again later.
void ZemvoFileTransferThread::removeLocalCopies(const QString &name)
{
    QStringList failed;
    const auto remove = [&failed](const QString &path) {
        // A file that is not there counts as removed, so repeating the command does no harm.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            failed.append(path);
    };
    remove(attachmentPath(name));
    remove(partialPath(name));
    const QDir &previews = getPreviewDir();
    // The wildcard takes in every preview whose name starts with this guid, whatever suffix
    // follows.
    const QStringList names = previews.entryList({QStringLiteral("Preview_") + name + QLatin1Char('*')}, QDir::Files);
    for (const QString &preview : names) {
        qCInfo(lcFileTransfer) << "CLOUD TRANSFER MANAGER: Message removing preview file";
        remove(previews.filePath(preview));
    }
    if (failed.isEmpty())
        return;
    // Asked before the first addEntry, which may itself open a connection for this thread; asked
    // later, the answer could not tell whose it was.
    const bool hadConnection = ZemvoDBAdapter::isOpen();
    for (const QString &path : qAsConst(failed))
        ZemvoDBFilesTable::addEntry(path, 0);
    // Nothing would ask this thread to close a connection it opened.
    if (!hadConnection)
        ZemvoDBAdapter::closeThreadDatabase();
}
