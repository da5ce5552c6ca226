#pragma once

#include "ZemvoFileMetadata.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QVariant>

class zemvoQuickMain;
class FileSharePrepareModel;

// The window's side of attachments: files dropped on (or picked for) the
// open conversation are checked against the network's rules, uploaded
// encrypted and sent as file messages; a file row's Open and Save fetch
// and decrypt the file. Progress reaches the window's
// updateFileProgressBar; failures show a box that says why, with a retry
// for a failed upload.
class WindowFileTransfers : public QObject
{
    Q_OBJECT
public:
    // `staging` holds each batch for the share dialog; accepted files are
    // uploaded and sent.
    WindowFileTransfers(zemvoQuickMain *front, FileSharePrepareModel *staging);

    // Local files only; every file is checked before any is staged, then
    // the batch goes to the share dialog. A pasted image is staged as
    // "clipboard.png".
    void dropFiles(const QVariant &urls, const QString &vGroupID, bool fromClipboard = false);
    // keyHex: the row's key. open: into the temporary folder, then opened
    // with the desktop's program; otherwise into the downloads folder.
    void download(const QString &guid, const QString &domain, const QString &keyHex, const QString &name, bool open);
    void retryUpload(const QString &guid);
    // Once signed in: the uploads a closed or killed run left go on, and
    // each is sent to its conversation once stored.
    void resumeUploads();
    // A recorded memo's WAV bytes, sent as "<name>.wav" ("audio/x-wav")
    // with its length. They are encrypted from memory: no plain copy is
    // ever written to the disk.
    void uploadVoiceMemo(const QString &vGroupID, const QString &name, const QByteArray &wav, qint64 durationMs);
    // Stops the upload or download of that guid; it ends as "canceled",
    // with nothing of it kept.
    void cancel(const QString &guid, bool upload);
    // A cancelled or failed download of the window, asked for again as it
    // was asked first (Open or Save).
    void retryDownload(const QString &guid);

    // Why the file may not be sent (empty when it may): a blocked type or
    // a size over the network's limit.
    static QString refusal(const QString &path);
    // A file name of the folder that is not taken yet, from the row's name
    // stripped of any folder part.
    static QString freeTarget(const QString &folder, const QString &name);

private:
    struct Upload {
        QString vGroupID;
        QString path;
        QString name;
        ZemvoCore::FileInfo info; // what is known before the upload
        // Bytes uploaded from memory; `path` is then only their label.
        QByteArray contents;
    };
    // `name`: what the file is sent as; its own name when empty.
    void upload(const QString &vGroupID, const QString &path, const QString &name = QString());
    void upload(const Upload &next);
    void onStatus(const QString &uuid, const QString &status, float progress, const QString &finalFileName);
    void onUploaded(const QString &vGroupID, const QString &guid, const ZemvoCore::FileInfo &file);
    void onUploadError(const QString &guid);
    void onDownloadError(const QString &guid);

    zemvoQuickMain *m_front;
    FileSharePrepareModel *m_staging;
    QHash<QString, Upload> m_uploads; // by guid, from the first status on
    struct Download {
        QString domain;
        QString keyHex;
        QString name;
        bool open = false;
    };
    QSet<QString> m_downloads;              // guids the window waits for
    QHash<QString, Download> m_downloadAsked; // how each was asked, for a retry
};
