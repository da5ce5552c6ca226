/*
 * Fetches link previews for a sent message, uploads their pictures as one encrypted object and
 * sends the previews as an edit; for a received message it downloads that object and attaches the
 * pictures. The sending path is a chain of callbacks: msgEntered, linkMetadataCollected,
 * uploadLinkImages, the upload's completion slot, sendPreviewEdit and previewEditSent. Between the
 * steps the metadata of the message carries the guid, key and hash, and the two pending maps lead
 * from a guid back to the message. A step that fails ends the chain, so no edit is sent before its
 * upload has completed.
 */
#include "RichLinkHelper.h"

#include "RichLinkParserBatch.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoEditMessage.h"
#include "ZemvoEditMgr.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoLinkMetadataCollector.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"

#include "Link.pb.h"
#include "MessageBody.pb.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRichLinks, "zemvo.links")

using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoRuntime;

namespace {

// Transfer flags of the file transfer service: a link-picture object kept
// in memory, uploaded as it is (already encrypted) or downloaded and opened.
constexpr int uploadLinkImagesFlags = 144;
constexpr int downloadLinkImagesFlags = 9;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A body that already holds text keeps it; any other content is dropped and replaced by an empty
// text part. The pointer belongs to the body.
MessageBody_Text *textPart(MessageBody &body)
{
    if (!body.has_text())
        body.clear_content();
    return body.mutable_text();
}

} // namespace

RichLinkHelper::RichLinkHelper(QObject *parent)
    : QObject(parent)
{
    // The managers are looked up once, here. One that does not exist yet is never connected, so
    // the helper has to be created after them.
    if (ZemvoCore::ZemvoEditMgr *edits = ZemvoRuntime::getEditMgr())
        connect(edits, &ZemvoCore::ZemvoEditMgr::signalDownloadLinkImages, this,
                [this](ZemvoMessage *msg, const QString &guid, const QByteArray &key, const QString &,
                       const QString &domain) { downloadLinkImages(msg, guid, key, domain); });
    if (ZemvoFileTransferService *files = ZemvoRuntime::getFileTransferService()) {
        connect(files, &ZemvoFileTransferService::fileDownloadLinkImagesCompleted, this,
                &RichLinkHelper::fileDownloadLinkImagesCompletedSlot);
        connect(files, &ZemvoFileTransferService::fileUploadLinkImagesCompleted, this,
                &RichLinkHelper::fileUploadLinkImagesCompletedSlot);
    }
}

// Null when the conversation or the message is gone. Callers resolve the ids again after each
// asynchronous step instead of keeping the pointer.
ZemvoMessage *RichLinkHelper::find(const MessageRef &ref)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(ref.vGroupID);
    return convo ? convo->getMessageWithMsgID(ref.msgID) : nullptr;
}

// Starts the chain. The lambda copies the two ids, as the message may be released before the pages
// have been fetched.
void RichLinkHelper::msgEntered(QString vgroupId, QString msgId, QStringList urls)
{
    auto *collector = new ZemvoLinkMetadataCollector(msgId, urls);
    connect(collector, &ZemvoLinkMetadataCollector::signalRequestCompleted, this,
            [this, vgroupId, msgId](ZemvoLinkMetadataCollector *done) {
                linkMetadataCollected(done, vgroupId, msgId);
            });
    // A request that was accepted is released in linkMetadataCollected; one that was refused never
    // completes and has to be deleted here.
    if (!ZemvoRuntime::makeRequest(collector, false, 0)) {
        qCCritical(lcRichLinks) << "Unable to create ZemvoLinkMetadataCollector";
        delete collector;
    }
}

void RichLinkHelper::linkMetadataCollected(ZemvoLinkMetadataCollector *collector, const QString &vgroupId,
                                           const QString &msgId)
{
    // The collector is still emitting its signal, so it may not be deleted directly. Scheduled
    // first, its release covers every early return below, and its data stays readable until
    // control is back in the event loop.
    collector->deleteLater();
    if (collector->apiStatus != 0 || collector->result != 1 || !collector->batch())
        return;
    ZemvoMessage *message = find({vgroupId, msgId});
    if (!message) {
        qCCritical(lcRichLinks) << "APPLY LINK META DATA: Failed to find original message or convo.";
        return;
    }
    // Has to run before the guid is read below, because it gives the message a new guid when there
    // are pictures.
    applyLinkMetadata(*collector->batch(), message);
    const QByteArray key = newAttachmentKey();
    const QByteArray sealed = encryptData(key, collector->linkImageData());
    // Without sealed bytes there is no upload, and therefore no edit either. The links already
    // written stay in the local message.
    if (sealed.isEmpty())
        return;
    // The hash covers the encrypted bytes, not the pictures, and is kept as 128 lowercase hex
    // digits. The download side compares hashes as strings, so the notation matters.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(sealed, QCryptographicHash::Sha512).toHex());
    QString guid = message->metadata.linkImageGuid;
    // Without pictures the object still goes: the edit follows its upload.
    if (guid.isEmpty())
        guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    uploadLinkImages(message, guid, key, hash, sealed);
}

// Pairs result i with record i and takes it only when the urls agree. With results a, b, c and
// records a, c, link a is taken, b meets c and is skipped, and c has no record at its index: only
// a gets a preview.
void RichLinkHelper::applyLinkMetadata(const RichLinkParserBatch &batch, ZemvoMessage *message)
{
    MessageBody_Text *text = textPart(message->getBody());
    // Starting from an empty list keeps a second run from adding the same links twice.
    text->clear_links();
    const QList<RichLinkResult> &results = batch.results();
    QList<ZemvoMessageLink> &records = message->metadata.links;
    const QString sender = message->senderUser ? message->senderUser->getServerIDHash() : QString();
    bool pictures = false;
    for (int i = 0; i < results.size(); ++i) {
        const RichLinkResult &r = results.at(i);
        // A record per link, in text order; the text may have lost links meanwhile.
        if (r.empty || i >= records.size() || records.at(i).url != r.url)
            continue;
        ZemvoMessageLink &record = records[i];
        Link *link = text->add_links();
        link->set_url(utf8(r.url));
        // The page's Open Graph values win; the HTML title and the displayed url stand in when
        // they are empty.
        const QString title = r.ogTitle.isEmpty() ? r.htmlTitle : r.ogTitle;
        const QString site = r.ogSiteName.isEmpty() ? r.displayUrl : r.ogSiteName;
        // Here and below an empty value is skipped: the field stays unset in the link, and the
        // record keeps what it had. The assignment inside the call gives both the same text.
        if (!title.isEmpty())
            link->set_pagetitle(utf8(record.pageTitle = title));
        if (!r.description.isEmpty())
            link->set_description(utf8(record.description = r.description));
        if (!site.isEmpty())
            link->set_sitename(utf8(record.siteName = site));
        if (!r.imageUrl.isEmpty())
            link->set_imageurl(utf8(record.imageUrl = r.imageUrl));
        if (!r.faviconUrl.isEmpty())
            link->set_faviconurl(utf8(record.faviconUrl = r.faviconUrl));
        link->set_originallysentbyuser(utf8(sender));
        // Clamped before the cast to unsigned: -1 would otherwise become 18446744073709551615.
        link->set_originallysenttimestamp(quint64(qMax<qint64>(0, message->timestamp)));
        // Picture bytes go into the local record only; the link carries just the urls, and the
        // bytes travel in the uploaded object.
        if (!r.imageBytes.isEmpty())
            record.imageBytes = r.imageBytes;
        if (!r.faviconBytes.isEmpty())
            record.faviconBytes = r.faviconBytes;
        pictures = pictures || !r.imageBytes.isEmpty() || !r.faviconBytes.isEmpty();
    }
    // New pictures make a new object, so an earlier guid is replaced. Without pictures the guid
    // stays as it was, possibly empty, and the caller then makes one.
    if (pictures)
        message->metadata.linkImageGuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Last, so that the stored body includes all links added above.
    message->serializeBody(true, true);
}

void RichLinkHelper::uploadLinkImages(ZemvoMessage *msg, QString guid, QByteArray key, QString hash,
                                      QByteArray contents)
{
    if (!msg) {
        qCDebug(lcRichLinks) << "UPLOAD LINK IMAGES: invalid message specified.";
        return;
    }
    // A repeated call must not touch the metadata: a new key or hash would no longer fit the
    // object already on its way.
    if (m_uploads.contains(guid))
        return;
    // The completion slot is given only guids and a domain, so the key and hash wait in the
    // metadata until then.
    msg->metadata.linkImageKey = key;
    msg->metadata.linkImageFileHash = hash;
    // Entered before scheduling, so a completion finds its message however early it comes. A
    // refused upload is taken out again, or the guid would stay blocked.
    m_uploads.insert(guid, {msg->vGroupID, msg->msgID});
    if (!ZemvoRuntime::scheduleUploadByteArray(contents, guid, QByteArray(), uploadLinkImagesFlags))
        m_uploads.remove(guid);
}

// Completes the object's reference and sends the edit. The pending entry is filed under the guid
// the upload started with, even when the service hands back another one.
void RichLinkHelper::fileUploadLinkImagesCompletedSlot(QString origGuid, QString newGuid, QString domain)
{
    const auto pending = m_uploads.constFind(origGuid);
    ZemvoMessage *message = pending == m_uploads.constEnd() ? nullptr : find(pending.value());
    if (!message) {
        qCCritical(lcRichLinks) << "APPLY UPLOADED LINK META DATA: Failed to find original message for edit.";
        m_uploads.remove(origGuid);
        return;
    }
    ZemvoMessageMetadata &meta = message->metadata;
    meta.linkImageGuid = newGuid.isEmpty() ? origGuid : newGuid;
    meta.linkImageDomain = domain;
    // The edit is built from the body's text part, so the reference has to be copied there from
    // the metadata before sendPreviewEdit.
    LinkImageMeta *image = textPart(message->getBody())->mutable_linkimagemeta();
    image->set_guid(utf8(meta.linkImageGuid));
    // The explicit length keeps any zero bytes inside the key, where a plain C string would end at
    // the first.
    image->set_key(meta.linkImageKey.constData(), size_t(meta.linkImageKey.size()));
    image->set_filehash(utf8(meta.linkImageFileHash));
    image->set_domain(utf8(meta.linkImageDomain));
    sendPreviewEdit(message);
    m_uploads.remove(origGuid);
}

// Needs a parent, a valid edit and an existing conversation; otherwise nothing is sent and the
// message keeps its local previews.
void RichLinkHelper::sendPreviewEdit(ZemvoMessage *message)
{
    const ZemvoCore::ZemvoEditMessage edit(message->msgID, message->getBody().text(), message->vGroupID,
                                           message->metadata.isEdit);
    if (!parent()) {
        qCCritical(lcRichLinks) << "SEND EDIT TEXT MESSAGE: Invalid zemvoQuickMain instance.";
        return;
    }
    if (!edit.isValid()) {
        qCCritical(lcRichLinks) << "SEND EDIT TEXT MESSAGE: Failed to contruct message, invalid data.";
        return;
    }
    QByteArray bytes;
    edit.serialize(bytes);
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(message->vGroupID);
    if (bytes.isEmpty() || !convo)
        return;
    auto *context = new ZemvoSendContext(edit.messageType(), convo, bytes, QString(), nullptr, {}, false);
    const MessageRef ref{message->vGroupID, message->msgID};
    connect(context, &ZemvoSendContext::signalRequestCompleted, this,
            [this, ref](ZemvoSendContext *done) { previewEditSent(done, ref); });
    // Accepted, the context is released by previewEditSent; refused, it has to be released here.
    if (!ZemvoRuntime::sendMessage(context, false))
        context->deleteLater();
}

// Runs for failed sends too. The parent's method is called by name, so renaming it there breaks
// this call at run time, not when compiling.
void RichLinkHelper::previewEditSent(ZemvoSendContext *context, const MessageRef &ref)
{
    if (parent())
        QMetaObject::invokeMethod(parent(), "checkForUnverified");
    ZemvoCore::ZemvoOutbox *outbox = context->outbox();
    if (outbox && outbox->state == ZemvoCore::MsgState_Sent) {
        // The edit went out: the message keeps its pictures' reference.
        if (ZemvoMessage *message = find(ref))
            message->serializeBody(true, true);
    }
    context->deleteLater();
}

void RichLinkHelper::downloadLinkImages(ZemvoMessage *msg, QString guid, QByteArray key, QString domain)
{
    if (!msg) {
        qCDebug(lcRichLinks) << "DOWNLOAD LINK IMAGES: invalid message specified.";
        return;
    }
    // One download per guid: a second message naming the same object while it is under way is not
    // entered.
    if (m_downloads.contains(guid))
        return;
    m_downloads.insert(guid, {msg->vGroupID, msg->msgID});
    if (!ZemvoRuntime::scheduleDownloadByteArray(guid, domain, key, downloadLinkImagesFlags))
        m_downloads.remove(guid);
}

void RichLinkHelper::fileDownloadLinkImagesCompletedSlot(QString guid, QString, QByteArray contents, QString hash)
{
    const auto pending = m_downloads.constFind(guid);
    ZemvoMessage *message = pending == m_downloads.constEnd() ? nullptr : find(pending.value());
    if (!message) {
        qCCritical(lcRichLinks) << "APPLY DOWNLOADED LINK META DATA: Failed to find original message.";
        m_downloads.remove(guid);
        return;
    }
    // Removed before the checks, so content that fails one of them does not block another download
    // of the same guid. The iterator is invalid from here on; the message has already been looked
    // up.
    m_downloads.remove(guid);
    // Checked before parsing, so bytes other than those the message names are never read as
    // pictures.
    if (message->metadata.linkImageFileHash != hash) {
        qCInfo(lcRichLinks).noquote() << "RichHelper: link images hash mismatch!  expected: "
                                             + message->metadata.linkImageFileHash + " but calculated: " + hash;
        return;
    }
    if (contents.isEmpty()) {
        qCInfo(lcRichLinks) << "RichHelper:  link images content is empty.";
        return;
    }
    LinkImageData data;
    if (!data.ParseFromArray(contents.constData(), contents.size()))
        return;
    // Collected by url first, so one item can serve several links, such as two pages sharing a
    // favicon. The first bytes found for a url stay.
    QHash<QString, QByteArray> pictures;
    for (const LinkImageDataItem &item : data.dataitem()) {
        const QString image = QString::fromStdString(item.imageurl());
        const QString icon = QString::fromStdString(item.faviconurl());
        if (!image.isEmpty() && !pictures.contains(image))
            pictures.insert(image, QByteArray::fromStdString(item.ogimage()));
        if (!icon.isEmpty() && !pictures.contains(icon))
            pictures.insert(icon, QByteArray::fromStdString(item.faviconimage()));
    }
    // Changes the records in place; a link whose urls are not in the object keeps the bytes it
    // has.
    for (ZemvoMessageLink &record : message->metadata.links) {
        if (!record.imageUrl.isEmpty() && pictures.contains(record.imageUrl))
            record.imageBytes = pictures.value(record.imageUrl);
        if (!record.faviconUrl.isEmpty() && pictures.contains(record.faviconUrl))
            record.faviconBytes = pictures.value(record.faviconUrl);
    }
    message->notifyChanged();
}
