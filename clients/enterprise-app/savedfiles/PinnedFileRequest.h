#pragma once

#include "ZemvoMessageMetadata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
}

// One pending change of a room's saved items, or the download of its list
// that a change or a refresh waits for. Keyed by its id (the upload name of
// the new list, or the guid of the list being downloaded).
struct PinnedFileRequest
{
    enum State { DownloadNeeded = 0, Downloading, LinkImagesNeeded, ChangeReady, Uploading, Uploaded, EditSent };
    enum Operation { Pin = 1, Unpin = 2, Refresh = 3, Rename = 4 };

    ZemvoCore::ZemvoConvo *convo = nullptr;     // not owned
    ZemvoCore::ZemvoMessage *message = nullptr; // not owned; the pinned item's message
    QString guid;
    QString domain;
    QByteArray key;
    QString fileHash;
    QByteArray listData;
    qint64 listTimestamp = 0;
    QStringList guids;
    QStringList urls;
    int state = DownloadNeeded;
    QByteArray contents; // the downloaded list; empty: the local copy
    int operation = Refresh;
    int itemType = 0; // PinnedFileHelper::ItemType
    ZemvoMessageLink linkMeta;
    QString renameGuid;
    QString newFileName;
    QString linkImageGuid;
    QString linkImageDomain;
    QByteArray linkImageKey;
    QString linkImageHash;
};
