// Download error texts, the message-error and dump log lines, and the check
// for members whose user IDs mix alphabets.
#include "ZemvoMessageBodies.h"

#include "ZemvoApp.h"
#include "ZemvoConvoLink.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoStoreLog.h"
#include "ZemvoUser.h"

namespace ZemvoCore {

namespace {

// The position is the meaning: code n is the text at index n - 1, so code 1 is the first entry and
// code 35 the last. Inserting or moving an entry would give other codes the wrong text; a new one
// belongs at the end.
const char *const downloadErrors[] = {
    "Open Decode Ctx - general failure.",
    "Get Key ID - general failure.",
    "Get Key ID - key invalid.",
    "Get Key ID - key not found.",
    "Unlock - general failure.",
    "Convert Outbox - general failure.",
    "Previous Unlock - general failure.",
    "checkForDownloadError - general failure.",
    "Unlock Payload - invalid payload.",
    "Unlock Payload - invalid/null VGroupId in message.",
    "Unlock Payload - group users contain invalid users for convo.",
    "Unlock Payload - group users contain users with empty/null username.",
    "Unlock Payload - group users exceeded for 1:1.",
    "Unlock Payload - group users is ZERO for message.",
    "Unlock Payload - duplicate key used on decode.",
    "Unlock Payload - duplicate message download.",
    "activeSessionGetConvoUploadString - Invalid users found in convo.",
    "activeSessionGetConvoUploadString - Invalid moderators found in convo.",
    "activeSessionGetConvoUploadString - Invalid convo type.",
    "activeSessionGetConvoUploadString - Invalid vgroupId.",
    "activeSessionGetConvoUploadString - Invalid ttl (<= 0) ",
    "activeSessionGetConvoUploadString - Invalid bor (< 0)",
    "activeSessionGetConvoUploadString - group users exceeded for 1:1.",
    "activeSessionGetConvoUploadString - No members in convo.",
    "activeSessionProcessConvoDownloadResponse - Invalid users found in convo.",
    "activeSessionProcessConvoDownloadResponse - Invalid moderators found in convo.",
    "activeSessionProcessConvoDownloadResponse - Invalid convo type.",
    "activeSessionProcessConvoDownloadResponse - Invalid vgroupId.",
    "activeSessionProcessConvoDownloadResponse - Invalid ttl (<= 0) ",
    "activeSessionProcessConvoDownloadResponse - Invalid bor (< 0)",
    "activeSessionProcessConvoDownloadResponse - No members in convo.",
    "Message Pipeline - duplicate message.",
    "Message Pipeline - out of order message",
    "Message Pipeline - message failed data validation check. see logs.",
    "Message Pipeline - message sender username has been forged, dropping message and user.",
};
// Worked out from the array at compile time, so the range check in downloadErrorText follows the
// table.
constexpr int downloadErrorCount = int(sizeof(downloadErrors) / sizeof(downloadErrors[0]));
// Stops the build when an entry is added or removed without a look at the codes. It sees only the
// count, so two swapped entries would pass.
static_assert(downloadErrorCount == 35, "download error codes run from 1 to 35");

// Both codes must match their place in the table: 16 is the text at index 15, the duplicate
// download, and 35 the one at index 34, the forged username.
constexpr int duplicateDownload = 16;
constexpr int forgedSender = 35;

QString flagText(bool value)
{
    return QString::fromLatin1(value ? "true" : "false");
}

// Builds the part of the error text about the sender. User and app are looked up separately, and
// one that is not found gets a line saying so, so the log shows which of the two was missing.
QString senderLines(ZemvoMessage *message)
{
    QString text;
    if (ZemvoUser *user = message->getSenderUser()) {
        text += QStringLiteral("\n  SenderUserID = ") + ZemvoLogger::redacted(user->getUserID());
        text += QStringLiteral("\n  SenderUserID userSKeySecure = ") + QString::fromLatin1(user->sealedSigningKey().toHex());
        text += QStringLiteral("\n  SenderUserID userSigningKey = ") + QString::fromLatin1(user->signingKey().toHex());
        // qAsConst keeps the loop from detaching, and so copying, a shared Qt container. A null
        // entry still gets its line, with an empty ID.
        for (const ZemvoApp *device : qAsConst(user->apps))
            text += QStringLiteral("\n        Valid AppID: ") + (device ? device->appID : QString());
    } else {
        text += QStringLiteral("\n  SenderUserID = <user is null>");
    }
    if (ZemvoApp *device = message->getSenderApp()) {
        text += QStringLiteral("\n  SenderAppID = ") + device->appID;
        text += QStringLiteral("\n  SenderApp pubKey2Secure     = ") + QString::fromLatin1(device->pubKey2.toHex());
    } else {
        text += QStringLiteral("\n  SenderAppID = <app is null>");
    }
    return text;
}

} // namespace

// Codes count from 1. Code 16 reads index 15, while 0 and 36 get the fallback text instead of
// reading outside the table.
QString downloadErrorText(int code)
{
    if (code < 1 || code > downloadErrorCount)
        return QStringLiteral("unknown error - update error dictionary.");
    return QString::fromLatin1(downloadErrors[code - 1]);
}

// Logs why a message could not be decoded. One code is passed over, one gets a short text, and the
// others get the full set of lines. The message may be null; the reason, status and API code are
// then logged without the message's lines.
void logMessageError(ZemvoMessage *message, const ZemvoMessageResult &result)
{
    // A repeated download is not logged at all. This covers code 16 only: the pipeline's own
    // duplicate, code 32, is logged like the rest.
    if (result.code == duplicateDownload)
        return;
    if (result.code == forgedSender) {
        // The name is read from the message body, which is where the forged claim stands. It
        // leaves out senderLines, which would list a user's keys and apps under a name that was
        // not really the sender's. Without a message the name is empty.
        const QString forged = message ? QString::fromStdString(message->body.senderusername()) : QString();
        qCCritical(lcStore).noquote().nospace() << "MESSAGE ERROR: " << downloadErrorText(result.code)
                                                << "\n  Forged SenderUserID = " << ZemvoLogger::redacted(forged);
        return;
    }
    QString text = downloadErrorText(result.code);
    if (message) {
        text += senderLines(message);
        text += QStringLiteral("\n  MsgVgroupID = ") + message->vGroupID;
        text += QStringLiteral("\n  MsgType = ") + msgTypeName(message->type);
        text += QStringLiteral("\n  MsgSrvID = ") + message->msgID;
        text += QStringLiteral("\n  MsgTimestamp = ") + QString::number(message->timestamp);
        text += QStringLiteral("\n  MsgServerMSN = ") + QString::number(message->serverMSN);
    }
    text += QStringLiteral("\n  Status = ") + ZemvoStatusStrings::stringForStatus(result.status);
    text += QStringLiteral("\n  API Code = ") + ZemvoAPICodeStrings::stringForCode(result.apiCode, QString());
    qCCritical(lcStore).noquote().nospace() << "MESSAGE ERROR: " << text;
    // This only announces the drop; nothing in this function removes the message.
    qCCritical(lcStore).noquote().nospace() << "MESSAGE ERROR: This message will be dropped as it can not be decoded";
}

// Writes the fields at debug level, one log entry for each, and changes nothing in the message.
// Type and state appear as plain numbers, unlike the type name in logMessageError.
void dumpMessage(ZemvoMessage *m)
{
    if (!m)
        return;
    // Can be null for a message without a conversation; the first line is then printed with an
    // empty value.
    const ZemvoConvoLink *convo = m->convoLink();
    // Keeps the output settings in one place, as without noquote and nospace Qt would put quotes
    // and extra spaces into the aligned columns.
    auto line = [](const QString &label, const QString &value) {
        qCDebug(lcStore).noquote().nospace() << label << value;
    };
    line(QStringLiteral("Convo ID        : "), convo ? QStringLiteral("%1 (%2)").arg(convo->convoRowId()).arg(
                                                           convo->convoVGroupID())
                                                     : QString());
    line(QStringLiteral("Vgroup ID       : "), m->vGroupID);
    line(QStringLiteral("MsgType         : "), QString::number(m->type));
    line(QStringLiteral("Transfer State  : "), QString::number(m->state));
    line(QStringLiteral("Retry Count     : "), QString::number(m->retryCount));
    line(QStringLiteral("Message ID      : "), m->msgID);
    line(QStringLiteral("Expiration      : "), QString::number(m->ttl));
    line(QStringLiteral("Bor             : "), QString::number(m->bor));
    line(QStringLiteral("Destruct Time   : "), QString::number(m->destructTime));
    line(QStringLiteral("Msg Time        : "), QStringLiteral("%1.%2").arg(m->timestamp).arg(m->usec));
    line(QStringLiteral("Read Time       : "), QString::number(m->readTimestamp));
    line(QStringLiteral("Read Flag       : "), flagText(m->isRead));
    line(QStringLiteral("Starred Flag    : "), flagText(m->isMsgStarred));
    line(QStringLiteral("Hidden Flag     : "), flagText(m->isHidden));
    line(QStringLiteral("Skip Cleanup    : "), flagText(m->skipCleanup));
    line(QStringLiteral("Server Seq#     : "), QString::number(m->serverMSN));
    line(QStringLiteral("Client Seq#     : "), QString::number(m->clientMSN));
    // Message text and file name pass through redacted, as user IDs do in the error log; a new
    // line that shows user content should do the same.
    line(QStringLiteral("Message Text    : "), ZemvoLogger::redacted(m->bodyText));
    if (m->msgClass == MsgClass_File)
        line(QStringLiteral("File Name       : "), ZemvoLogger::redacted(m->msgFileName));
}

// Returns how many of the three alphabets occur, from 0 to 3, not how many letters. "anna7" gives
// 1, the same word with one Cyrillic letter gives 2, and "123" or an empty text gives 0.
int countMixedScripts(const QString &text)
{
    bool latin = false, greek = false, cyrillic = false;
    for (const QChar c : text) {
        switch (c.script()) {
        case QChar::Script_Latin:
            latin = true;
            break;
        case QChar::Script_Greek:
            greek = true;
            break;
        case QChar::Script_Cyrillic:
            cyrillic = true;
            break;
        // Digits, punctuation and other scripts are left out of the count, so Latin mixed with
        // Hebrew still gives 1.
        default:
            break;
        }
    }
    return int(latin) + int(greek) + int(cyrillic);
}

// Looks for user IDs that could pass for another one by using look-alike letters, such as a
// Cyrillic "а" among Latin ones. The list holds the same pointers as convoMembers, not copies, and
// is empty for a null conversation.
QList<ZemvoUser *> getSuspectUsers(ZemvoConvoLink *convo)
{
    QList<ZemvoUser *> suspects;
    if (!convo)
        return suspects;
    for (ZemvoUser *member : convo->convoMembers()) {
        // More than one alphabet is what makes an ID suspect; one written wholly in Cyrillic or
        // Greek counts 1 and is not listed. Null members are skipped.
        if (member && countMixedScripts(member->getUserID()) > 1)
            suspects.append(member);
    }
    return suspects;
}

} // namespace ZemvoCore
