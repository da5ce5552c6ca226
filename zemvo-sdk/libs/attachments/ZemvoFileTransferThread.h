#pragma once

#include "ZemvoFileMetadata.h"
#include "ZemvoUploadJournal.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class ZemvoObjectStore;

// Byte-array transfer flags.
enum ZemvoTransferFlag {
    DOWNLOAD_LINK_IMAGES_FILE = 0x01,
    DOWNLOAD_PINNED_FILE = 0x02,
    DOWNLOAD_PINNED_LINK_IMAGES = 0x04,
    DOWNLOAD_SAVE_BYTE_ARRAY = 0x08,
    UPLOAD_LINK_IMAGES_FILE = 0x10,
    UPLOAD_PINNED_FILE = 0x20,
    UPLOAD_PINNED_LINK = 0x40,
    UPLOAD_SAVE_BYTE_ARRAY = 0x80,
};

// The transfer worker, on the file-transfer service's thread. An
// attachment is kept encrypted in the attachments folder under its guid;
// a download grows in "<guid>_tmp" beside it and takes the guid's name
// only once the whole file authenticated under its key, so an interrupted
// or refused download is never taken for a whole file. An interrupted one
// resumes from where it stopped. An upload is kept in the upload journal
// until it ends; one the program did not see to its end (killed, closed,
// signed in again) goes on from its last stored part when asked
// (retryUploadCommand) or at a later sign-in to the store.
class ZemvoFileTransferThread : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoFileTransferThread(QObject *parent = nullptr);
    ~ZemvoFileTransferThread() override;

    static constexpr int cancelDownloadCommand = 1;
    static constexpr int cancelUploadCommand = 2;
    // With a guid: that upload of the journal goes on; without one, every
    // upload of the journal that is not moving.
    static constexpr int retryUploadCommand = 3;
    static constexpr int removeLocalCopiesCommand = 4;

public slots:
    void slotCommand(int command, const QString &guid);
    void slotScheduleDownload(const QString &guid, const QString &domain, const QByteArray &key,
                              const QString &newFileName, bool showStatus, bool openAfterDownload);
    void slotScheduleDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key, int flags);
    void slotScheduleUpload(const QString &convo, const QString &newFileName, const ZemvoCore::FileInfo &fileInfo,
                            int flags);
    void slotScheduleUploadByteArray(const QByteArray &contents, const QString &guid, const QByteArray &key,
                                     int flags);
    // As slotScheduleUpload, for bytes in memory; `label` stands for the
    // file name in the statuses.
    void slotScheduleUploadData(const QString &convo, const QString &label, const QByteArray &contents,
                                const ZemvoCore::FileInfo &fileInfo);
    void slotLogin(const QString &bucketId, const QString &key, const QString &secret, const QString &url,
                   const QString &region, int locale);
    void slotLoginProxy(int locale);
    void slotLogout();

signals:
    void statusChanged(const QString &uuid, const QString &status, float progress, const QString &finalFileName);
    void fileDownloadOpen(const QString &file);
    void fileDownloadCompleted(const QString &file);
    void fileDownloadProgress(const QString &file, int progress);
    void fileDownloadError(const QString &file);
    void fileUploadCompleted(const QString &convo, const QString &guid, const ZemvoCore::FileInfo &fileInfo);
    void fileUploadProgress(const QString &file, int progress);
    void fileUploadError(const QString &file);
    void fileDownloadLinkImagesCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                         const QString &hash);
    void fileDownloadPinnedFileCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                         const QString &hash);
    void fileDownloadPinnedLinkImagesCompleted(const QString &uuid, const QString &domain, const QByteArray &contents,
                                               const QString &hash);
    void fileUploadLinkImagesCompleted(const QString &uuid, const QString &newGuid, const QString &domain);
    void fileUploadPinnedFileCompleted(const QString &uuid, const QString &newGuid, const QString &domain);
    void fileUploadPinnedLinkImagesCompleted(const QString &uuid, const QString &newGuid, const QString &domain);

private:
    void startUpload(const QString &convo, const QString &label, ZemvoCore::FileInfo info,
                     const std::function<QString(const QByteArray &, const QString &)> &encrypt);
    using Done = std::function<void(bool ok, const QString &error)>;
    bool ready(const QString &what);
    void download(const QString &guid, const std::function<void(qint64, qint64)> &onProgress, const Done &done);
    // `journal`: the upload's entry, kept up to date as parts are stored.
    void upload(const QString &sourcePath, const QString &guid, const std::function<void(qint64, qint64)> &onProgress,
                const Done &done, const ZemvoPendingUpload *journal = nullptr);
    void startUpload(const ZemvoPendingUpload &pending);
    // Those of the journal that are not moving; all without a guid.
    void resumeUploads(const QString &only = QString());
    void forgetUpload(const QString &guid);
    void sweepStagedUploads(const QList<ZemvoPendingUpload> &journal);
    // Leaves the uploads where they are for a later resume.
    void suspendUploads();
    void finishDownload(const QString &guid, const QByteArray &key, const QString &newFileName, bool showStatus,
                        bool openAfterDownload);
    void finishDownloadByteArray(const QString &guid, const QString &domain, const QByteArray &key, int flags);
    void removeLocalCopies(const QString &name);
    static void describeImage(const QString &path, ZemvoFileMetadata &metadata);
    void cancelAll();
    // Stops the transfer of that guid; its end reports "canceled".
    void cancelTransfer(const QString &guid);
    // True once for a guid whose transfer the user cancelled.
    bool takeCancelled(const QString &guid) { return m_cancelled.remove(guid); }
    static QString newGuid();

    QNetworkAccessManager *m_network = nullptr; // child
    std::unique_ptr<ZemvoObjectStore> m_store;
    QHash<QString, QPointer<QObject>> m_transfers; // by guid
    QHash<QString, ZemvoPendingUpload> m_pendingUploads; // file uploads on their way, by guid
    QSet<QString> m_cancelled;                     // guids cancelled on their way
    struct WaitingDownload {
        QByteArray key;
        QString newFileName;
        bool showStatus = false;
        bool openAfterDownload = false;
    };
    QHash<QString, QList<WaitingDownload>> m_waiting; // more requests for a guid on its way
};
