#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class RichLinkParserBatch;
class ZemvoLinkMetadataCollector;
class ZemvoSendContext;

namespace ZemvoCore {
class ZemvoMessage;
}

// Link previews of text messages. Sender side: after a message with links
// went out, its links' pages are fetched, written into the message as link
// records, their pictures uploaded as one encrypted object, and an edit
// with the previews and the object's reference goes to the conversation.
// Receiver side: a message that names such an object gets it downloaded,
// its hash checked and its pictures attached.
//
// Pending transfers are kept by conversation and message id, not by the
// message itself: a message released meanwhile (expired, deleted) is looked
// up at completion and simply not found.
class RichLinkHelper : public QObject
{
    Q_OBJECT

public:
    // The parent, when given, is the front controller (told to check for
    // unverified members after a preview went out).
    explicit RichLinkHelper(QObject *parent);

    // Whether a transfer for that object is under way.
    bool uploadPending(const QString &guid) const { return m_uploads.contains(guid); }
    bool downloadPending(const QString &guid) const { return m_downloads.contains(guid); }

public slots:
    void msgEntered(QString vgroupId, QString msgId, QStringList urls);
    void downloadLinkImages(ZemvoCore::ZemvoMessage *msg, QString guid, QByteArray key, QString domain);
    void uploadLinkImages(ZemvoCore::ZemvoMessage *msg, QString guid, QByteArray key, QString hash,
                          QByteArray contents);
    void fileDownloadLinkImagesCompletedSlot(QString guid, QString domain, QByteArray contents, QString hash);
    void fileUploadLinkImagesCompletedSlot(QString origGuid, QString newGuid, QString domain);

private:
    struct MessageRef
    {
        QString vGroupID, msgID;
    };
    static ZemvoCore::ZemvoMessage *find(const MessageRef &ref);
    void linkMetadataCollected(ZemvoLinkMetadataCollector *collector, const QString &vgroupId, const QString &msgId);
    static void applyLinkMetadata(const RichLinkParserBatch &batch, ZemvoCore::ZemvoMessage *message);
    void sendPreviewEdit(ZemvoCore::ZemvoMessage *message);
    void previewEditSent(ZemvoSendContext *context, const MessageRef &ref);

    QHash<QString, MessageRef> m_downloads;
    QHash<QString, MessageRef> m_uploads;
};
