/*
 * Declares the object through which the program asks for attachment transfers and hears of them.
 * Each request method has a matching signal that carries its arguments to the worker, and the
 * remaining signals are the worker's own, passed on. The boolean answers tell only that a request
 * was queued; success or failure comes later by signal, matched by guid or file name. One lock
 * guards the worker pointer.
 */
#pragma once

#include "ZemvoFileMetadata.h"

#include <QByteArray>
#include <QObject>
#include <QReadWriteLock>
#include <QThread>

class ZemvoFileTransferThread;

// Front of the attachment transfers, on the GUI thread; its worker runs on
// a thread of its own. Every call goes to the worker as a queued signal
// and answers whether a worker was there to take it; the worker's results
// come back as this object's signals, on the GUI thread.
class ZemvoFileTransferService : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoFileTransferService(QObject *parent = nullptr);
    ~ZemvoFileTransferService() override;

    bool command(int command, const QString &guid);
    // With an empty newFileName the attachment is fetched and kept in its encrypted form, and no
    // plain file is written.
    bool scheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                          const QString &newFileName, bool showStatus, bool openAfterDownload);
    // For small blobs that are wanted in memory: the flags pick which completion signal brings the
    // contents and whether the downloaded form is also kept on the disk.
    bool scheduleDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key, int flags);
    bool scheduleUpload(const QString &convo, const QString &newFileName, const ZemvoCore::FileInfo &fileInfo,
                        int flags);
    // An empty guid gets a new one, and an empty key sends the contents unencrypted.
    bool scheduleUploadByteArray(const QByteArray &contents, const QString &guid, const QByteArray &key, int flags);
    // An attachment from bytes in memory, encrypted without a plain copy
    // on the disk; `label` stands for its file name in the statuses.
    bool scheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                            const ZemvoCore::FileInfo &fileInfo);
    bool loginS3(const QString &bucketId, const QString &key, const QString &secret, const QString &url,
                 const QString &region, int locale);
    bool loginProxy(int locale);
    bool logout();

    ZemvoFileTransferThread *worker() const;

signals:
    // The signals named signal... are the way to the worker and are emitted by the methods above.
    // Emitting one directly would skip the check for a worker.
    void signalCommand(int command, const QString &guid);
    void signalScheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                                const QString &newFileName, bool showStatus, bool openAfterDownload);
    void signalScheduleDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key, int flags);
    void signalScheduleUpload(const QString &convo, const QString &newFileName, const ZemvoCore::FileInfo &fileInfo,
                              int flags);
    void signalScheduleUploadByteArray(const QByteArray &contents, const QString &guid, const QByteArray &key,
                                       int flags);
    void signalScheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                                  const ZemvoCore::FileInfo &fileInfo);
    void signalLogin(const QString &bucketId, const QString &key, const QString &secret, const QString &url,
                     const QString &region, int locale);
    void signalLoginProxy(int locale);
    void signalLogout();

    // The status is "downloading", "uploading", "completed", "error" or "canceled". Progress is a
    // fraction from 0 to 1, while the progress signals below count whole percent: 300 of 1200
    // bytes is 0.25 here and 25 there.
    void statusChanged(const QString &uuid, const QString &status, float progress, const QString &finalFileName);
    void fileDownloadOpen(const QString &file);
    void fileDownloadCompleted(const QString &file);
    void fileDownloadProgress(const QString &file, int progress);
    void fileDownloadError(const QString &file);
    void fileUploadCompleted(const QString &convo, const QString &guid, const ZemvoCore::FileInfo &fileInfo);
    void fileUploadProgress(const QString &file, int progress);
    void fileUploadError(const QString &file);
    // The contents are already decrypted, but the hash is the SHA-512 of the bytes as they were
    // downloaded.
    void fileDownloadLinkImagesCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                         const QString &hash);
    void fileDownloadPinnedFileCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                         const QString &hash);
    void fileDownloadPinnedLinkImagesCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                               const QString &hash);
    // The uuid is the guid as the caller gave it, possibly empty; newGuid is the name under which
    // the contents were stored.
    void fileUploadLinkImagesCompleted(const QString &uuid, const QString &newGuid, const QString &domain);
    void fileUploadPinnedFileCompleted(const QString &uuid, const QString &newGuid, const QString &domain);
    void fileUploadPinnedLinkImagesCompleted(const QString &uuid, const QString &newGuid, const QString &domain);

private:
    bool available(bool critical) const;
    void connectWorker();

    // Guards m_worker alone; mutable because the const worker() takes it for reading.
    mutable QReadWriteLock m_lock;
    QThread m_thread;
    ZemvoFileTransferThread *m_worker = nullptr; // lives on m_thread; deleted there
};
