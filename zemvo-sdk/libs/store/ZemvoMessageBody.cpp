// Reading a message's serialised body into the parsed body, the display
// text and the metadata; the one-line texts of room and group control
// messages; writing the body back.
#include "ZemvoMessageBody.h"

#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoBotContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDecryptionErrorContent.h"
#include "ZemvoDerivedTexts.h"
#include "ZemvoKeyVerifyContent.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoMessageOutgoing.h"
#include "ZemvoProtoSerializer.h"
#include "ZemvoReactionList.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStoreLog.h"
#include "ZemvoTextContent.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <QCoreApplication>
#include <QHash>

namespace ZemvoCore {

namespace {

// Assumes the string holds UTF-8, as protobuf string fields do; bytes fields such as keys go
// through QByteArray::fromStdString instead, so that no decoding touches them.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QString tr(const char *source)
{
    return QCoreApplication::translate("QObject", source);
}

// Read off the first letter of a vGroupID by kindOf; the control texts exist for Room and Group
// and stay empty for OneToOne.
enum class ConvoKind { OneToOne, Room, Group };

// The match is case-sensitive and looks at the first character alone: "S12" is a Room, "G12" a
// Group, and anything else, an empty id included, counts as OneToOne.
ConvoKind kindOf(const QString &vGroupID)
{
    if (vGroupID.startsWith(QLatin1Char('S')))
        return ConvoKind::Room;
    if (vGroupID.startsWith(QLatin1Char('G')))
        return ConvoKind::Group;
    return ConvoKind::OneToOne;
}

// Bits of the settings-change mask, by MessageBody.Control.Settings.Identifier.
int settingsBit(int identifier)
{
    // Each known identifier has its own power of two, so settingsChangeMask can OR several
    // together: MASTERS with TTL gives 1 | 2 = 3. The 0 of the default case adds nothing to the
    // mask.
    switch (identifier) {
    case MessageBody_Control_Settings_Identifier_MASTERS:
        return 1;
    case MessageBody_Control_Settings_Identifier_TTL:
        return 2;
    case MessageBody_Control_Settings_Identifier_TITLE:
        return 4;
    case MessageBody_Control_Settings_Identifier_DESC:
        return 8;
    case MessageBody_Control_Settings_Identifier_MEETINGINFO:
        return 16;
    case MessageBody_Control_Settings_Identifier_BOR:
        return 32;
    case MessageBody_Control_Settings_Identifier_FILEVAULT:
        return 64;
    default:
        return 0; // COVERIMAGE and newer identifiers
    }
}

// These two must stay equal to what settingsBit returns for MASTERS and FILEVAULT, because
// controlText and controlDetailText test the mask with them.
constexpr int maskMasters = 1;
constexpr int maskFileVault = 64;

const char *const redactedBody = "<redacted>"; // a body's text form is message plaintext

} // namespace

// Dispatches on the content kind after parsing the bytes. Text, file, location and
// decryption-error bodies honour save; for the other kinds storing the row is left to the caller,
// apart from what syncUploadErrors saves. deriveTexts matters only to control, key-verification
// and call bodies, and asInbox only to text.
void ZemvoMessageBody::parse(ZemvoMessage &m, bool save, bool deriveTexts, bool asInbox)
{
    // Empty bytes leave the parsed body as it is too, so a body set without serialising is not
    // lost here.
    if (m.bodyData.isEmpty())
        return;
    m.body.Clear();
    if (!m.body.ParseFromArray(m.bodyData.constData(), m.bodyData.size())) {
        qCWarning(lcStore) << "ZEMVO MESSAGE: Error - Protocol Buffer Parsing Error.";
        // Leaving here also skips syncUploadErrors, which would otherwise write a partly parsed
        // body back over bodyData.
        return;
    }
    switch (m.body.content_case()) {
    case MessageBody::kText:
        parseText(m, save, asInbox);
        break;
    case MessageBody::kControl:
        copyReplyTarget(m);
        // The bodyText check keeps a text that is already there from being replaced by a derived
        // one.
        if (deriveTexts && m.bodyText.isEmpty())
            deriveText(m, ZemvoDerivedTexts::controlText(&m));
        break;
    case MessageBody::kFile:
        parseFile(m, save);
        break;
    case MessageBody::kLocation:
        parseLocation(m, save);
        break;
    // Received ones get their texts from the key verification and call
    // handlers; a restored backup asks for them here.
    case MessageBody::kKeyVerify:
        if (deriveTexts && m.bodyText.isEmpty())
            deriveText(m, keyVerificationText(m));
        break;
    case MessageBody::kCallmessage:
        if (deriveTexts && m.bodyText.isEmpty())
            deriveText(m, ZemvoDerivedTexts::callText(&m));
        break;
    case MessageBody::kEdit:
    case MessageBody::kReactionMessage:
    case MessageBody::kEditContent:
        break; // changes to other messages, never shown by themselves
    case MessageBody::kDecryptionError: {
        const quint64 failedType = m.body.decryptionerror().messagetype();
        // The wire value is 64 bits wide, so its range is checked before the cast: 4294967297
        // would otherwise shrink to 1 and be classed as type 1.
        const bool control = failedType <= quint64(INT_MAX) && getMsgClass(int(failedType)) == MsgClass_Control;
        m.bodyText = control ? tr("%1 has changed settings: ").arg(senderDisplayName(m))
                             : tr("Unable to read message.");
        if (save) {
            m.setModified(true);
            m.Save();
        }
        break;
    }
    default:
        qCWarning(lcStore).noquote() << "ZEMVO MESSAGE: Error - Protocol Buffer Unknown Message Type. Type ="
                                     << int(m.body.content_case());
        break;
    }
    // Comes after the switch because it compares the message's list of failed users with the
    // upload errors of the freshly parsed body, and may add to either.
    ZemvoMessageOutgoing::syncUploadErrors(m);
}

// A derived text is shown, not saved here: the restore that asks for it
// stores the row itself.
void ZemvoMessageBody::deriveText(ZemvoMessage &m, const QString &text)
{
    // An empty text means there is nothing to say, so the present text stays and no change is
    // announced.
    if (text.isEmpty())
        return;
    m.bodyText = text;
    m.notifyChanged();
}

// Who the key verification is about: the one-to-one peer, or for a manual
// mark the user it names.
QString ZemvoMessageBody::keyVerificationText(ZemvoMessage &m)
{
    // Collects the two names and leaves the wording to displayLine. A body that yields no
    // verification info gives an empty text, which deriveText then ignores.
    const ZemvoKeyVerifyInfo info = ZemvoKeyVerifyContent::read(m.body);
    if (info.kind == ZemvoKeyVerifyInfo::None)
        return QString();
    ZemvoUser *sender = m.getSenderUser();
    // An inbox can also come from the signed-in user, so the sender is compared with the self user
    // as well as testing the direction.
    const bool fromSelf = !m.isInbox() || (sender && sender == getSelfUser());
    ZemvoUser *peer = nullptr;
    // A manual mark without a hash falls through to the conversation, as the other kinds do.
    if (info.kind == ZemvoKeyVerifyInfo::ManualMark && !info.postponedIDHash.isEmpty()) {
        peer = getUserWithServerIDHash(info.postponedIDHash);
    } else if (ZemvoConvo *conversation = m.getConvo()) {
        // The read lock covers the member lookup alone and is released before the names are
        // fetched. value(0) gives null when there is no member, and nameOf turns null into an
        // empty name.
        ZemvoReadLocker locker(conversation->membersLock);
        peer = conversation->members.value(0);
    }
    const auto nameOf = [](ZemvoUser *user) { return user ? user->getDisplayName(true) : QString(); };
    return ZemvoKeyVerifyContent::displayLine(info, fromSelf, nameOf(sender), nameOf(peer));
}

void ZemvoMessageBody::copyReplyTarget(ZemvoMessage &m)
{
    // Without the field the earlier inReplyTo is kept, not cleared.
    if (!m.body.has_inreplyto())
        return;
    m.inReplyTo = text(m.body.inreplyto());
    m.setModified(true);
}

void ZemvoMessageBody::loadReactions(ZemvoMessage &m)
{
    // Must come first, since the next line overwrites m.reactions with a list newly built from the
    // body.
    m.releaseReactionList();
    m.reactions = buildReactionList(&m.body);
}

// Runs on each parse of a text body, so the steps below either reset what they fill or leave it
// untouched when the body lacks that part.
void ZemvoMessageBody::parseText(ZemvoMessage &m, bool save, bool asInbox)
{
    copyReplyTarget(m);
    loadReactions(m);
    const MessageBody_Text &content = m.body.text();
    // asInbox stands in for isInbox while the row is still being built. A read message that is not
    // an inbox keeps the mentions it has.
    if (m.isInbox() || asInbox || !m.isRead)
        collectMentions(m, content);
    m.isContentEdited = m.body.iscontentedited();
    m.editTimestamp = m.body.edittimestamp();
    m.setModified(true);
    // The stored text with its valid cuts removed (UTF-16 positions).
    m.bodyText = ZemvoTextContent::displayText(content);
    if (save) {
        m.setModified(true);
        m.Save();
    }
    readBotContent(m, content);
    readLinkPreviews(m, content);
}

// Rebuilds the mentions in two passes: readMentions picks the valid ones by asking whether a hash
// has a user, then the loop turns each into a ZemvoMention with that user.
void ZemvoMessageBody::collectMentions(ZemvoMessage &m, const MessageBody_Text &content)
{
    ZemvoMessageMetadata &metadata = m.metadata;
    // Reset first, or parsing the same message twice would list its mentions twice and keep stale
    // flags.
    metadata.mentions.clear();
    metadata.mentionsMe = false;
    metadata.mentionsAll = false;
    // Both passes ask for the same hashes. Null results are kept as well, so an unknown hash is
    // looked up once per call.
    QHash<QString, ZemvoUser *> found;
    auto lookUp = [&found](const QString &hash) {
        auto it = found.find(hash);
        if (it == found.end())
            it = found.insert(hash, getUserWithServerIDHash(hash));
        return it.value();
    };
    ZemvoUser *self = getSelfUser();
    // Empty when nobody is signed in; the isMe test below then fails through its null check on
    // self.
    const QString selfHash = self ? self->getServerIDHash() : QString();
    const ZemvoMentionReading reading = ZemvoTextContent::readMentions(
        content, [&lookUp](const QString &hash) { return lookUp(hash) != nullptr; }, selfHash);
    for (const ZemvoMentionRef &ref : reading.mentions) {
        ZemvoMention mention;
        // An "everyone" mention carries no user and no positions here. writeMentions in the
        // outgoing code relies on the missing user, with mentionsAll, to write it as "@all" again.
        if (ref.everyone) {
            mention.isAll = true;
        } else {
            mention.user = lookUp(ref.userId);
            mention.startIndex = qint32(ref.startIndex);
            mention.endIndex = qint32(ref.endIndex);
            mention.isMe = self && mention.user == self;
        }
        metadata.addMention(mention);
    }
}

void ZemvoMessageBody::readBotContent(ZemvoMessage &m, const MessageBody_Text &content)
{
    ZemvoMessageMetadata &metadata = m.metadata;
    // Buttons are replaced as a whole, and only if the body has some; otherwise the metadata keeps
    // its earlier ones. The table below follows the same rule.
    if (content.has_buttons()) {
        metadata.buttons.clear();
        for (const ZemvoBotButton &b : ZemvoBotContent::readButtons(content))
            metadata.addButton(b.type, b.text, b.value, b.locationType, b.preferred, b.msgToDM, b.msgToSend,
                               b.idHash, b.userAlias);
    }
    if (content.has_tablemeta()) {
        const ZemvoBotTable table = ZemvoBotContent::readTable(content);
        metadata.tableName = table.name;
        metadata.tableFirstColumnName = table.firstColumnName;
        metadata.tableSecondColumnName = table.secondColumnName;
        metadata.tableActionColumnName = table.actionColumnName;
        // Cleared because addTableItem is called once per row, and a second parse would otherwise
        // add the rows again.
        metadata.tableItems.clear();
        for (const ZemvoBotTableRow &row : table.rows)
            metadata.addTableItem(row.firstColumnValue, row.secondColumnValue, row.response);
    }
}

void ZemvoMessageBody::readLinkPreviews(ZemvoMessage &m, const MessageBody_Text &content)
{
    ZemvoMessageMetadata &metadata = m.metadata;
    if (content.has_linkimagemeta()) {
        const LinkImageMeta &image = content.linkimagemeta();
        metadata.linkImageGuid = text(image.guid());
        // The key is binary, so it is copied byte for byte; the other fields are text.
        metadata.linkImageKey = QByteArray::fromStdString(image.key());
        metadata.linkImageFileHash = text(image.filehash());
        metadata.linkImageDomain = text(image.domain());
    }
    // Gathered in a local list and assigned only when there is at least one, so a body without
    // links leaves the earlier previews in place.
    QList<ZemvoMessageLink> links;
    for (const Link &link : content.links()) {
        ZemvoMessageLink entry;
        entry.url = text(link.url());
        entry.siteName = text(link.sitename());
        entry.pageTitle = text(link.pagetitle());
        entry.description = text(link.description());
        entry.imageUrl = text(link.imageurl());
        entry.faviconUrl = text(link.faviconurl());
        links.append(entry);
    }
    if (!links.isEmpty())
        metadata.links = links;
}

// A file body describes one file, so m.files is replaced by a list with that single entry and not
// appended to.
void ZemvoMessageBody::parseFile(ZemvoMessage &m, bool save)
{
    copyReplyTarget(m);
    loadReactions(m);
    FileInfo entry;
    readFileMessageMetadata(entry, m.body.file());
    m.files = FileInfoList{entry};
    m.setModified(true);
    // Only msgFileName gets the filtered name; the entry in m.files keeps the name as the body
    // gave it.
    m.msgFileName = ZemvoAppContext::filterIllegalCharacters(m.files.first().name);
    m.bodyText.clear();
    if (save)
        m.Save();
}

void ZemvoMessageBody::parseLocation(ZemvoMessage &m, bool save)
{
    copyReplyTarget(m);
    loadReactions(m);
    const MessageBody_Location &location = m.body.location();
    m.shareExpiration = location.shareexpiration();
    m.latitude = location.latitude();
    m.longitude = location.longitude();
    m.editTimestamp = m.body.edittimestamp();
    // The edit time is taken over, but a location is not marked as edited, whatever the body says.
    m.isContentEdited = false;
    m.setModified(true);
    m.bodyText = tr("I sent my location:");
    if (save)
        m.Save();
}

QString ZemvoMessageBody::senderDisplayName(ZemvoMessage &m)
{
    ZemvoUser *sender = m.getSenderUser();
    return sender ? sender->getDisplayName(true) : QString();
}

// ---- control messages ----

int ZemvoMessageBody::settingsChangeMask(const ZemvoMessage &m)
{
    // Yields 0 both for a message without a settings update and for one whose changes have no bit,
    // so callers cannot tell the two apart. It reads the parsed body and does not parse bodyData
    // itself.
    if (m.body.content_case() != MessageBody::kControl || !m.body.control().has_update())
        return 0;
    const MessageBody_Control_State &state = m.body.control().update();
    if (!state.has_settings())
        return 0;
    int mask = 0;
    for (int change : state.changes())
        mask |= settingsBit(change);
    return mask;
}

// Picks the sentence by message type, with the sender's name or, when senderName is empty, in the
// form without a subject. An empty result means that there is no line for this type or
// conversation.
QString ZemvoMessageBody::controlText(const ZemvoMessage &m, const QString &senderName)
{
    const ConvoKind convoKind = kindOf(m.vGroupID);
    if (convoKind == ConvoKind::OneToOne)
        return QString();
    const QString kind = convoKind == ConvoKind::Room ? tr("room") : tr("group");
    const bool named = !senderName.isEmpty();
    switch (m.type) {
    case ZemvoBodyContent::MsgType_Ctrl_CreateRoom:
        if (!named)
            return tr("Created the %1").arg(kind);
        return (convoKind == ConvoKind::Room ? tr("%1 created the room") : tr("%1 created the group"))
            .arg(senderName);
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers:
        // The two-argument arg fills both places in one pass, so a sender name that itself
        // contains "%2" is not filled in by mistake.
        return named ? tr("%1 changed %2 members.").arg(senderName, kind) : tr("Changed %1 members.").arg(kind);
    case ZemvoBodyContent::MsgType_Ctrl_LeaveRoom:
        return named ? tr("%1 left the %2.").arg(senderName, kind) : tr("Left the %1.").arg(kind);
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams: {
        const int mask = settingsChangeMask(m);
        // Several bits can be set, and the order of the tests ranks them: moderators, then saved
        // items, then settings in general. A mask of 65 (1 | 64) therefore reads as a moderator
        // change. In the forms without a name the lone "%2" is filled by the first arg, since arg
        // replaces the lowest-numbered marker present.
        if (mask & maskMasters)
            return named ? tr("%1 changed %2 moderators.").arg(senderName, kind)
                         : tr("Changed %2 moderators.").arg(kind);
        if (mask & maskFileVault)
            return named ? tr("%1 updated saved items.").arg(senderName) : tr("Updated saved items.");
        return named ? tr("%1 changed %2 settings.").arg(senderName, kind) : tr("Changed %2 settings.").arg(kind);
    }
    case ZemvoBodyContent::MsgType_Ctrl_DeleteRoom:
        return named ? tr("%1 has deleted this %2.").arg(senderName, kind) : tr("Deleted this %1.").arg(kind);
    default:
        return QString();
    }
}

// The detail is bodyText itself, given for member and settings changes only.
QString ZemvoMessageBody::controlDetailText(const ZemvoMessage &m)
{
    if (kindOf(m.vGroupID) == ConvoKind::OneToOne)
        return QString();
    if (m.type == ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers)
        return m.bodyText;
    if (m.type == ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams)
        return (settingsChangeMask(m) & maskFileVault) ? QString() : m.bodyText;
    return QString();
}

// An id that the body lacks leaves its output argument untouched, so the caller must initialise
// both.
void ZemvoMessageBody::roomStateIds(ZemvoMessage &m, QByteArray &parent, QByteArray &identifier)
{
    // The bytes are parsed only when the body is not yet a control body. This is a full parse, so
    // it can change the message's texts and metadata as well, though it asks for no save.
    if (m.body.content_case() != MessageBody::kControl)
        parse(m, false, false);
    if (m.body.content_case() != MessageBody::kControl || !m.body.control().has_update())
        return;
    const MessageBody_Control_State &state = m.body.control().update();
    if (state.has_parent())
        parent = QByteArray::fromStdString(state.parent());
    if (state.has_identifier())
        identifier = QByteArray::fromStdString(state.identifier());
}

// ---- writing the body ----

bool ZemvoMessageBody::sentBySelfNow(const ZemvoMessage &m)
{
    // The empty check keeps a message without a sender from matching a self user whose hash is
    // empty too.
    ZemvoUser *self = getSelfUser();
    return self && !m.senderUserID.isEmpty() && m.senderUserID == self->userIDHash;
}

bool ZemvoMessageBody::parseIfEmpty(ZemvoMessage &m, const char *failureLine)
{
    // Unlike parse, this fills the parsed body alone; display text, metadata and upload-error
    // users are not refreshed.
    if (m.body.content_case() != MessageBody::CONTENT_NOT_SET)
        return true;
    if (m.body.ParseFromArray(m.bodyData.constData(), m.bodyData.size()))
        return true;
    qCWarning(lcStore) << failureLine; // the work goes on with what was parsed
    return false;
}

// The placeholder takes the usual path: it is serialised into bodyData and then parsed with save,
// which sets the "unable to read" or settings text and stores the row.
bool ZemvoMessageBody::makeDecryptionErrorPlaceholder(ZemvoMessage &m, bool hasKey, quint64 keyEccid,
                                                      bool keyIsFallback, const QString &debugMessage)
{
    ZemvoDecryptionFailure failure;
    // Recorded before setType below replaces it: parse later reads this type back from the
    // placeholder to choose between the two texts.
    failure.messageType = m.type;
    failure.appId = ZemvoSessionSeal::sessionAppID();
    failure.debugMessage = debugMessage;
    failure.hasKey = hasKey;
    failure.keyEccid = keyEccid;
    failure.keyIsFallback = keyIsFallback;
    MessageBody placeholder;
    if (!ZemvoDecryptionErrorContent::build(placeholder, m.vGroupID, failure))
        return false; // refused without vGroupID; the message stays as it was
    m.setType(ZemvoBodyContent::MsgType_DecryptionError);
    // With no time-to-live, burn-on-read or destruct time, the placeholder does not expire.
    m.ttl = 0;
    m.bor = 0;
    m.destructTime = 0;
    m.sentBySelf = sentBySelfNow(m);
    if (!ZemvoProtoSerializer::serialize(placeholder, &m.bodyData)) {
        qCDebug(lcStore).noquote().nospace() << "EDIT MESSAGE: Error - Failed to Serialize Message:\n"
                                             << redactedBody;
        m.bodyData.clear();
    }
    parse(m, true, false);
    return true;
}

bool ZemvoMessageBody::applyDecodedPayload(ZemvoMessage &m, const ZemvoPlainPayload *payload)
{
    if (!payload)
        return false;
    m.setType(payload->type);
    m.ttl = int(payload->ttl);
    m.bor = int(payload->bor);
    // Counted from the message's own timestamp: 1000 with a ttl of 60 gives 1060. A ttl of 0 means
    // no expiry and gives 0.
    m.destructTime = m.ttl != 0 ? m.timestamp + m.ttl : 0;
    m.vGroupID = payload->vGroupID ? qStringFromCFString(payload->vGroupID, false) : QString();
    // The payload's vGroupID and body may be null, which becomes an empty value; with an empty
    // body the parse below returns at once.
    m.bodyData = payload->body ? byteArrayFromCFData(payload->body, false) : QByteArray();
    m.sentBySelf = sentBySelfNow(m);
    m.setModified(true);
    // Last, because it may save the row, and the type, times and group id must be in place by
    // then.
    parse(m, true, false);
    return true;
}

// With serialize, the new bytes are parsed again so that texts and metadata match the new body.
// Without it, or when serialising fails, bodyData keeps the old bytes, and a later parse would
// bring the old content back.
void ZemvoMessageBody::set(ZemvoMessage &m, const MessageBody &newBody, bool serialize, bool save)
{
    m.body.CopyFrom(newBody);
    QByteArray bytes;
    if (serialize && ZemvoProtoSerializer::serialize(m.body, &bytes)) {
        m.bodyData = bytes;
        parse(m, false, false);
        m.notifyChanged();
    }
    m.setModified(true);
    if (save)
        m.Save();
}

// Writes the present parsed body into bodyData without refreshing the texts. If serialising fails,
// the old bytes stay and nothing is saved or announced.
void ZemvoMessageBody::serialize(ZemvoMessage &m, bool notify, bool save)
{
    QByteArray bytes;
    if (!ZemvoProtoSerializer::serialize(m.body, &bytes))
        return;
    m.bodyData = bytes;
    if (save) {
        m.setModified(true);
        m.Save();
    }
    if (notify)
        m.notifyChanged();
}

void ZemvoMessageBody::wipe(ZemvoMessage &m)
{
    m.body.Clear();
    if (m.bodyData.isEmpty())
        return;
    if (m.bodyData.data_ptr()->alloc == 0) {
        // Raw or static bytes cannot be written in place.
        ZemvoAppContext::wipeBytes(m.bodyData);
        return;
    }
    // In place: copies sharing this buffer see the zeros too.
    volatile char *p = const_cast<char *>(m.bodyData.constData());
    for (int i = 0; i < m.bodyData.size(); ++i)
        p[i] = 0;
}

} // namespace ZemvoCore
