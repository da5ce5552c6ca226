#pragma once

#include "FileUserTimes.h"
#include "ZemvoFileMetadata.h"

#include <QString>

// How one file of a file message is shown: as an inline image, a playable
// voice memo or a file tile, with its readable size and type, the storage
// name and keys to fetch it and the size of its preview box. The list
// models hand its fields to QML as roles of the same names; a saved file's
// row also shows who uploaded, saved and changed it (userTimes).
struct FileDisplayRecord {
    QString basicType;      // "image", "audio" or "file"
    QString basicExtension; // upper case; "NONE" without one
    QString previewImg;     // guid of the file shown inline
    QString thumbImg;       // guid of the thumbnail rendition
    QString fileName;
    QString cloudFileName;
    QString hrFileSize;
    QString hrFileType; // the type's readable description
    QString hrMime;     // the type's short name
    QString fileDomain;
    QString fileKey;        // lower-case hex
    QString filePreviewKey; // lower-case hex
    int origImgHeight = 0;
    int origImgWidth = 0;
    int previewImgHeight = 0;
    int previewImgWidth = 0;
    qint64 audioDuration = 0;
    bool isScreenshot = false;
    FileUserTimes userTimes; // left empty by fillFromFileInfo

    static const QString genericFileIcon;

    // Fills the record from the file, its preview fitted into a box of
    // boxHeight x boxWidth. Images and voice memos above the network's
    // automatic download size are shown as files.
    void fillFromFileInfo(const ZemvoCore::FileInfo &info, float boxHeight, float boxWidth);
    // The uploader, saver and last changer of the file with their times;
    // each name is looked up once and kept in the file's metadata. A null
    // file changes nothing.
    void setUserTimes(ZemvoCore::FileInfo *info);

private:
    void fillType(const ZemvoCore::FileInfo &info, qint64 limit);
    void fillPreview(const ZemvoCore::FileInfo &info, qint64 limit, float boxHeight, float boxWidth);
    void fitPreview(float boxHeight, float boxWidth);
};
