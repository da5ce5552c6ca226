#pragma once

#include "FileDisplayRecord.h"
#include "ZemvoMessageMetadata.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// One saved file or link of the open room.
class PinnedFileHelperModelItem : public QObject
{
    Q_OBJECT

public:
    explicit PinnedFileHelperModelItem(QObject *parent = nullptr);

    FileDisplayRecord display; // a file's, with its userTimes; empty for a link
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
