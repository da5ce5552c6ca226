// The outgoing side of a message: the body of an outgoing text or edit,
// the upload-error entries, and the server's id and time for a sent one.
#include "ZemvoMessageOutgoing.h"

#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoBotContent.h"
#include "ZemvoConvoLink.h"
#include "ZemvoEditContent.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageBody.h"
#include "ZemvoMessageList.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoProtoWipe.h"
#include "ZemvoStoreLog.h"
#include "ZemvoStoreTurn.h"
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
    // The temporary array is wiped once copied, so the returned string is the caller's to wipe;
    // buildTextMessageBody moves it into the message and wipes that.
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

// The reverse of readBotContent in ZemvoMessageBody: a field left out here would be lost when a
// message's buttons are sent again.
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
        // A mention without a user is the "everyone" entry if mentionsAll is set; otherwise it has
        // no target and is skipped.
        if (mention.user)
            userId = mention.user->getServerIDHash();
        else if (metadata.mentionsAll)
            userId = QStringLiteral("@all");
        else
            continue;
        MessageBody_Text_MentionMsg *entry = text.add_mentionlist();
        entry->set_userid(utf8(userId));
        // Widened with its sign, so -1 goes out as 18446744073709551615 and becomes -1 again when
        // collectMentions narrows it to 32 bits.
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

// Takes a snapshot of the user's state flags for addValidationErrors; the user must not be null.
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

// Fills a text content from the metadata, places it in a body directly or as an edit, adds the
// reply, sender and target fields, and returns the serialised bytes. An empty array means that
// serialising failed.
QByteArray buildTextMessageBody(const QString &text, ZemvoConvoLink *convo, const ZemvoMessageMetadata &metadata)
{
    MessageBody_Text content;
    ZemvoBotContent::writeButtons(content, buttonsOf(metadata));
    ZemvoBotContent::writeTable(content, tableOf(metadata));
    QList<QPair<quint64, quint64>> cuts;
    for (const ZemvoTextCut &cut : metadata.textCuts)
        cuts.append({quint64(qint64(cut.startIndex)), quint64(qint64(cut.endIndex))});
    ZemvoTextContent::writeTextCuts(content, cuts);
    // Mentions are written only for conversation kinds 1 and 2; for other kinds, or without a
    // conversation, the metadata's mentions are ignored.
    if (convo && (convo->convoKind() == 1 || convo->convoKind() == 2))
        writeMentions(content, metadata);
    ZemvoTextContent::writeDraftLinks(content, linksOf(metadata));
    content.set_text(plaintextUtf8(text)); // moved in, not copied

    MessageBody body;
    // An edit wraps the content together with the id of the message it changes. A plain text is
    // swapped into the body, which avoids a second copy of the plaintext.
    if (metadata.isEdit)
        ZemvoEditContent::buildContentEdit(body, metadata.editMessageId, &content);
    else
        body.mutable_text()->Swap(&content);
    if (!metadata.replyToMessageId.isEmpty())
        body.set_inreplyto(utf8(metadata.replyToMessageId));
    if (ZemvoUser *self = getSelfUser())
        body.set_senderusername(utf8(self->getUserID()));
    // A one-to-one body also names its peer, taken from the first member. With no members the
    // target fields stay unset and the body is still built.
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
    // In the edit case the content was passed by pointer and may still hold the text, so it is
    // wiped as well as the body.
    ZemvoProtoWipe::wipe(content);
    return result;
}

// Follows the text version without reply, mentions or bot content; here too an empty result means
// that serialising failed.
QByteArray buildFileMessageBody(const FileInfo &file, ZemvoConvoLink *convo)
{
    MessageBody body;
    writeFileMessageMetadata(file, body.mutable_file());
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
        qCCritical(lcStore) << "FILE MESSAGE: Error - Failed to Serialize Message.";
        result.clear();
    }
    // The file's key stays only in the returned bytes.
    ZemvoProtoWipe::wipe(body);
    return result;
}

// ---- upload errors ----

bool ZemvoMessageOutgoing::addGeneralUploadError(ZemvoMessage &m, const QString &errorDetail,
                                                 const QString &debugMessage)
{
    // The content must be loaded before the error is added: an empty parsed body would be
    // serialised with just the error and replace the real content in bodyData.
    ZemvoMessageBody::parseIfEmpty(m, "ADD GENERAL UPLOAD ERROR: Error - Protocol Buffer Parsing Error.");
    ZemvoUploadErrors::addGeneralError(m.body, errorDetail, debugMessage);
    QByteArray bytes;
    // On failure the entry is in the parsed body only; bodyData and the stored row are unchanged.
    if (!serializeBodyBytes(m.body, &bytes))
        return false;
    m.bodyData = bytes;
    m.setModified(true);
    m.Save();
    return true;
}

// True means that the removal was carried out on the parsed body. The row is neither marked as
// modified nor saved here, so that is left to the caller.
bool ZemvoMessageOutgoing::removeUploadErrors(ZemvoMessage &m, bool all)
{
    if (m.body.uploaderrors_size() == 0)
        return false;
    if (!all) {
        // Without all, entries are removed only if at least one is a server error; a body with
        // validation errors alone is left as it is.
        bool hasServerError = false;
        for (const MessageBody_UploadError &error : m.body.uploaderrors())
            hasServerError = hasServerError || error.errorcode() == MessageBody_UploadError::SERVER_ERROR;
        if (!hasServerError)
            return false;
    }
    ZemvoUploadErrors::removeForConfirmation(m.body, all);
    QByteArray bytes;
    if (serializeBodyBytes(m.body, &bytes))
        m.bodyData = bytes;
    return true;
}

// Brings the message's failed users and the body's error entries into line, filling whichever side
// is empty from the other. If both are filled or both empty, nothing happens and the result is
// false, so the call at the end of each parse does not add entries twice.
bool ZemvoMessageOutgoing::syncUploadErrors(ZemvoMessage &m)
{
    const bool hasEntries = m.body.uploaderrors_size() > 0;
    if (!m.uploadErrorUsers.isEmpty()) {
        if (hasEntries)
            return false;
        ZemvoMessageBody::parseIfEmpty(m, "SYNC UPLOAD ERRORS: Error - Protocol Buffer Parsing Error.");
        QList<ZemvoRecipientFailure> failures;
        // One failure per user: two users and no entries give two failures, which are added to the
        // body and saved with it.
        for (ZemvoUser *user : qAsConst(m.uploadErrorUsers))
            failures.append(failureOf(user));
        ZemvoUploadErrors::addValidationErrors(m.body, failures);
        QByteArray bytes;
        if (serializeBodyBytes(m.body, &bytes)) {
            m.bodyData = bytes;
            m.setModified(true);
            m.Save();
        }
        return true;
    }
    if (!hasEntries)
        return false;
    // The other direction: the body already holds the entries, so only the user list is filled and
    // nothing is saved. Hashes without a known user are skipped.
    for (const QString &hash : ZemvoUploadErrors::failedRecipients(m.body)) {
        if (ZemvoUser *user = findUserWithServerIDHash(hash))
            m.uploadErrorUsers.append(user);
    }
    return true;
}

// ---- the server's confirmation ----

namespace {

// A pending outbox takes the id once: it has a pending id and no server id.
bool takesServerId(const ZemvoMessage &m, const QString &id)
{
    return m.msgID.isEmpty() && !m.tMsgID.isEmpty() && !id.isEmpty() && !m.isDeleted();
}

} // namespace

// Applies the time and the id independently: a message that does not take the id still gets the
// new time, marked as modified but not saved here. A seconds value of 0 means that no time is
// given.
void ZemvoMessageOutgoing::applyServerId(ZemvoMessage &m, const QString &id, qint64 seconds, int usecValue)
{
    if (seconds != 0) {
        m.timestamp = seconds;
        m.usec = usecValue;
        m.setModified(true);
    }
    if (!takesServerId(m, id))
        return;
    if (m.convo) {
        // The list is keyed by message id, so the entry moves from the pending id to the server's;
        // this has to happen before tMsgID is cleared below.
        if (ZemvoMessageList *list = m.convo->convoMessageList())
            list->renameItem(m.tMsgID, id);
    }
    // Recomputed because the timestamp may have just changed: a ttl of 60 and a timestamp of 1700
    // give 1760, and a ttl of 0 gives 0.
    m.destructTime = m.ttl != 0 ? m.ttl + m.timestamp : 0;
    m.tMsgID.clear();
    // From here on takesServerId is false, so a repeated confirmation cannot rename or save the
    // message again.
    m.msgID = id;
    m.setModified(true);
    // Told once stored: with a store turn open, at its end.
    ZemvoStoreTurn::save(&m);
    ZemvoStoreTurn::afterStored(&m, [row = &m] { row->notifyChanged(); });
}

void ZemvoMessageOutgoing::applyServerIdAndTime(ZemvoMessage &m, const QString &id, qint64 microseconds)
{
    // Splits the time into whole seconds and the rest: 1700000000123456 gives 1700000000 and a
    // usec of 123456. A value below 1000000 gives 0 seconds and leaves the time alone.
    const qint64 seconds = microseconds / 1000000;
    if (seconds != 0) {
        m.timestamp = seconds;
        m.usec = static_cast<int>(microseconds % 1000000);
        m.setModified(true);
    }
    // The time is already set above, so zeros are passed to keep it; the destruct time computed
    // inside then counts from the server's time.
    applyServerId(m, id, 0, 0);
    // A message without expiry (0) leaves a pending cleanup time alone.
    if (m.convo && m.destructTime > 0)
        m.convo->lowerEarliestCleanupTime(m.destructTime);
}

} // namespace ZemvoCore
