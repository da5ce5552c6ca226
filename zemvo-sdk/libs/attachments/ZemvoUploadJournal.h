#pragma once

#include "ZemvoFileMetadata.h"

#include <QList>
#include <QString>
#include <QStringList>

// An upload on its way, as the transfer worker needs it to go on after a
// restart: the staged (encrypted) file is "<guid>_upload_tmp" in the
// attachments folder; the file entry carries the file's key.
struct ZemvoPendingUpload {
    QString guid;
    QString convo;      // where the file message goes once it is stored
    QString sourcePath; // the user's file, named in the progress
    ZemvoCore::FileInfo info;
    QString uploadId;  // of a multipart upload, once the store gave one
    QStringList etags; // the parts the store took, in order
};

// The uploads on their way, kept in the signed-in user's encrypted store
// (a table of its own, made on first use) on the calling thread's
// connection. Without an open store nothing is kept and nothing is found.
class ZemvoUploadJournal
{
public:
    // Inserts the upload, replacing the one of the same guid.
    static bool save(const ZemvoPendingUpload &upload);
    static void remove(const QString &guid);
    // False when the store could not be read (no one signed in, say).
    static bool all(QList<ZemvoPendingUpload> *uploads);
};
