// Bodies the client writes: outgoing texts and edits, the placeholder of an
// undecryptable message, upload-error entries, and the plain operations
// that replace, reserialise or wipe a body.
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"

#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoBotContent.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDecryptionErrorContent.h"
#include "ZemvoEditContent.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoProtoWipe.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoTextContent.h"
#include "ZemvoUploadErrors.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <string>

namespace ZemvoCore {

namespace {

const char *const redactedBody = "<redacted>"; // a body's text form is message plaintext

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The message text as UTF-8, leaving no unwiped copy of it behind.
std::string plaintextUtf8(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    std::string value(bytes.constData(), static_cast<size_t>(bytes.size()));
    ZemvoAppContext::wipeBytes(bytes);
    return value;
}

// Straight into the array: no intermediate copy of the plaintext is left.
// A body missing a required field is refused rather than serialised.
bool serializeBodyBytes(const MessageBody &body, QByteArray *out)
{
    return ZemvoProtoSerializer::serialize(body, out);
}

QList<ZemvoBotButton> buttonsOf(const ZemvoMessageMetadata &metadata)
{
    QList<ZemvoBotButton> buttons;
    for (const ZemvoMessageButton &entry : metadata.buttons) {
        ZemvoBotButton button;
        button.type = entry.kind;
        button.text = entry.text;
        button.value = entry.value;
        button.locationType = entry.locationType;
        button.preferred = entry.preferred;
        button.idHash = entry.idHash;
        button.userAlias = entry.userAlias;
        button.msgToDM = entry.dmMessage;
        button.msgToSend = entry.messageToSend;
        buttons.append(button);
    }
    return buttons;
}

ZemvoBotTable tableOf(const ZemvoMessageMetadata &metadata)
{
    ZemvoBotTable table;
    table.name = metadata.tableName;
    table.firstColumnName = metadata.tableFirstColumnName;
    table.secondColumnName = metadata.tableSecondColumnName;
    table.actionColumnName = metadata.tableActionColumnName;
    for (const ZemvoTableItem &item : metadata.tableItems)
        table.rows.append({item.firstValue, item.secondValue, item.response});
    return table;
}

void writeMentions(MessageBody_Text &text, const ZemvoMessageMetadata &metadata)
{
    for (const ZemvoMention &mention : metadata.mentions) {
        QString userId;
        if (mention.user)
            userId = mention.user->getServerIDHash();
        else if (metadata.mentionsAll)
            userId = QStringLiteral("@all");
        else
            continue;
        MessageBody_Text_MentionMsg *entry = text.add_mentionlist();
        entry->set_userid(utf8(userId));
        entry->set_startindex(quint64(qint64(mention.startIndex)));
        entry->set_endindex(quint64(qint64(mention.endIndex)));
    }
}

QList<ZemvoDraftLink> linksOf(const ZemvoMessageMetadata &metadata)
{
    QList<ZemvoDraftLink> links;
    for (const ZemvoMessageLink &link : metadata.links)
        links.append({link.url, link.description, link.pageTitle, link.imageUrl, link.faviconUrl});
    return links;
}

ZemvoRecipientFailure failureOf(ZemvoUser *user)
{
    ZemvoRecipientFailure failure;
    failure.idHash = user->getServerIDHash();
    failure.notActive = user->isInactiveFlag;
    failure.noActiveDevices = user->isNoDevices();
    failure.suspended = user->isSuspended();
    failure.federationFailed = user->isNotFederated();
    return failure;
}

} // namespace

QByteArray buildTextMessageBody(const QString &text, ZemvoConvoLink *convo, const ZemvoMessageMetadata &metadata)
{
    MessageBody_Text content;
    ZemvoBotContent::writeButtons(content, buttonsOf(metadata));
    ZemvoBotContent::writeTable(content, tableOf(metadata));
    QList<QPair<quint64, quint64>> cuts;
    for (const ZemvoTextCut &cut : metadata.textCuts)
        cuts.append({quint64(qint64(cut.startIndex)), quint64(qint64(cut.endIndex))});
    ZemvoTextContent::writeTextCuts(content, cuts);
    if (convo && (convo->convoKind() == 1 || convo->convoKind() == 2))
        writeMentions(content, metadata);
    ZemvoTextContent::writeDraftLinks(content, linksOf(metadata));
    content.set_text(plaintextUtf8(text)); // moved in, not copied

    MessageBody body;
    if (metadata.isEdit)
        ZemvoEditContent::buildContentEdit(body, metadata.editMessageId, &content);
    else
        body.mutable_text()->Swap(&content);
    if (!metadata.replyToMessageId.isEmpty())
        body.set_inreplyto(utf8(metadata.replyToMessageId));
    if (ZemvoUser *self = getSelfUser())
        body.set_senderusername(utf8(self->getUserID()));
    if (convo && ZemvoBodyContent::isOneToOne(convo->convoVGroupID())) {
        const QList<ZemvoUser *> members = convo->convoMembers();
        if (!members.isEmpty() && members.first())
            ZemvoBodyContent::setOneToOneTargets(body, members.first()->getUserID(),
                                                 members.first()->getServerIDHash());
    }
    QByteArray result;
    if (!serializeBodyBytes(body, &result)) {
        qCCritical(lcStore).noquote().nospace() << "TEXT MESSAGE: Error - Failed to Serialize Message:\n"
                                                << redactedBody;
        result.clear();
    }
    // Only the returned bytes keep the plaintext.
    ZemvoProtoWipe::wipe(body);
    ZemvoProtoWipe::wipe(content);
    return result;
}

bool ZemvoMessage::sentBySelfNow() const
{
    ZemvoUser *self = getSelfUser();
    return self && !senderUserID.isEmpty() && senderUserID == self->userIDHash;
}

bool ZemvoMessage::makeDecryptionErrorPlaceholder(bool hasKey, quint64 keyEccid, bool keyIsFallback,
                                                  const QString &debugMessage)
{
    ZemvoDecryptionFailure failure;
    failure.messageType = type;
    failure.appId = ZemvoSessionSeal::sessionAppID();
    failure.debugMessage = debugMessage;
    failure.hasKey = hasKey;
    failure.keyEccid = keyEccid;
    failure.keyIsFallback = keyIsFallback;
    MessageBody placeholder;
    if (!ZemvoDecryptionErrorContent::build(placeholder, vGroupID, failure))
        return false; // refused without vGroupID; the message stays as it was
    setType(ZemvoBodyContent::MsgType_DecryptionError);
    ttl = 0;
    bor = 0;
    destructTime = 0;
    sentBySelf = sentBySelfNow();
    if (!serializeBodyBytes(placeholder, &bodyData)) {
        qCDebug(lcStore).noquote().nospace() << "EDIT MESSAGE: Error - Failed to Serialize Message:\n"
                                             << redactedBody;
        bodyData.clear();
    }
    parseBody(true, false);
    return true;
}

bool ZemvoMessage::applyDecodedPayload(const ZemvoPlainPayload *payload)
{
    if (!payload)
        return false;
    setType(payload->type);
    ttl = int(payload->ttl);
    bor = int(payload->bor);
    destructTime = ttl != 0 ? timestamp + ttl : 0;
    vGroupID = payload->vGroupID ? qStringFromCFString(payload->vGroupID, false) : QString();
    bodyData = payload->body ? byteArrayFromCFData(payload->body, false) : QByteArray();
    sentBySelf = sentBySelfNow();
    setModified(true);
    parseBody(true, false);
    return true;
}

bool ZemvoMessage::parseBodyForEdit(const char *failureLine)
{
    if (body.content_case() != MessageBody::CONTENT_NOT_SET)
        return true;
    if (body.ParseFromArray(bodyData.constData(), bodyData.size()))
        return true;
    qCWarning(lcStore) << failureLine; // the work goes on with what was parsed
    return false;
}

bool ZemvoMessage::addGeneralUploadError(const QString &errorDetail, const QString &debugMessage)
{
    parseBodyForEdit("ADD GENERAL UPLOAD ERROR: Error - Protocol Buffer Parsing Error.");
    ZemvoUploadErrors::addGeneralError(body, errorDetail, debugMessage);
    QByteArray bytes;
    if (!serializeBodyBytes(body, &bytes))
        return false;
    bodyData = bytes;
    setModified(true);
    Save();
    return true;
}

bool ZemvoMessage::removeUploadErrors(bool all)
{
    if (body.uploaderrors_size() == 0)
        return false;
    if (!all) {
        bool hasServerError = false;
        for (const MessageBody_UploadError &error : body.uploaderrors())
            hasServerError = hasServerError || error.errorcode() == MessageBody_UploadError::SERVER_ERROR;
        if (!hasServerError)
            return false;
    }
    ZemvoUploadErrors::removeForConfirmation(body, all);
    QByteArray bytes;
    if (serializeBodyBytes(body, &bytes))
        bodyData = bytes;
    return true;
}

bool ZemvoMessage::syncUploadErrors()
{
    const bool hasEntries = body.uploaderrors_size() > 0;
    if (!uploadErrorUsers.isEmpty()) {
        if (hasEntries)
            return false;
        parseBodyForEdit("SYNC UPLOAD ERRORS: Error - Protocol Buffer Parsing Error.");
        QList<ZemvoRecipientFailure> failures;
        for (ZemvoUser *user : qAsConst(uploadErrorUsers))
            failures.append(failureOf(user));
        ZemvoUploadErrors::addValidationErrors(body, failures);
        QByteArray bytes;
        if (serializeBodyBytes(body, &bytes)) {
            bodyData = bytes;
            setModified(true);
            Save();
        }
        return true;
    }
    if (!hasEntries)
        return false;
    for (const QString &hash : ZemvoUploadErrors::failedRecipients(body)) {
        if (ZemvoUser *user = findUserWithServerIDHash(hash))
            uploadErrorUsers.append(user);
    }
    return true;
}

void ZemvoMessage::setBody(const MessageBody &newBody, bool serialize, bool save)
{
    body.CopyFrom(newBody);
    QByteArray bytes;
    if (serialize && serializeBodyBytes(body, &bytes)) {
        bodyData = bytes;
        parseBody(false, false);
        changedOnList();
    }
    setModified(true);
    if (save)
        Save();
}

void ZemvoMessage::serializeBody(bool notify, bool save)
{
    QByteArray bytes;
    if (!serializeBodyBytes(body, &bytes))
        return;
    bodyData = bytes;
    if (save) {
        setModified(true);
        Save();
    }
    if (notify)
        changedOnList();
}

void ZemvoMessage::wipeBody()
{
    body.Clear();
    if (bodyData.isEmpty())
        return;
    if (bodyData.data_ptr()->alloc == 0) {
        // Raw or static bytes cannot be written in place.
        ZemvoAppContext::wipeBytes(bodyData);
        return;
    }
    // In place: copies sharing this buffer see the zeros too.
    volatile char *p = const_cast<char *>(bodyData.constData());
    for (int i = 0; i < bodyData.size(); ++i)
        p[i] = 0;
}

} // namespace ZemvoCore
