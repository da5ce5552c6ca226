#pragma once

#include "ZemvoMessageMetadata.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// What a saved file's row shows.
struct PinnedFileDisplay
{
    QString basicType; // "file", "image" or "audio"
    QString basicExtension;
    QString fileName;
    QString cloudFileName; // the file's guid
    QString hrFileSize;
    QString hrFileType;
    QString hrMime;
    QString filePreviewKey;
    QString previewImg;
    int origImgHeight = 0;
    int origImgWidth = 0;
    int previewImgHeight = 0;
    int previewImgWidth = 0;
    QString fileDomain;
    QString fileKey; // hex
    QString uploadedByUser, pinnedByUser, modifiedByUser;
    QDateTime uploadedTime, pinnedTime, modifiedTime;
};

// One saved file or link of the open room.
class PinnedFileHelperModelItem : public QObject
{
    Q_OBJECT

public:
    explicit PinnedFileHelperModelItem(QObject *parent = nullptr);

    PinnedFileDisplay display;
    ZemvoMessageLink link;
    bool checked = false;
    bool modificationInProgress = false;
    int itemType = 0; // PinnedFileHelper::ItemType
    QString sortKey;
    QString linkFaviconSource;
    QString linkImageSource;
    QString linkImageHash;
    // The link's send and save times, null when the list has none.
    QDateTime linkSentTime, linkPinnedTime;
};
