// Reading a message's serialised body into the parsed body, the display
// text and the metadata; the one-line texts of room and group control
// messages.
#include "ZemvoMessage.h"

#include "ZemvoAppContext.h"
#include "ZemvoBodyContent.h"
#include "ZemvoBotContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoLink.h"
#include "ZemvoDerivedTexts.h"
#include "ZemvoKeyVerifyContent.h"
#include "ZemvoReactionList.h"
#include "ZemvoStoreLog.h"
#include "ZemvoTextContent.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QCoreApplication>
#include <QHash>

namespace ZemvoCore {

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QString tr(const char *source)
{
    return QCoreApplication::translate("QObject", source);
}

enum class ConvoKind { OneToOne, Room, Group };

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

constexpr int maskMasters = 1;
constexpr int maskFileVault = 64;

} // namespace

void ZemvoMessage::parseBody(bool save, bool deriveTexts)
{
    if (bodyData.isEmpty())
        return;
    body.Clear();
    if (!body.ParseFromArray(bodyData.constData(), bodyData.size())) {
        qCWarning(lcStore) << "ZEMVO MESSAGE: Error - Protocol Buffer Parsing Error.";
        return;
    }
    switch (body.content_case()) {
    case MessageBody::kText:
        parseText(save);
        break;
    case MessageBody::kControl:
        copyReplyTarget();
        if (deriveTexts && bodyText.isEmpty())
            deriveText(ZemvoDerivedTexts::controlText(this));
        break;
    case MessageBody::kFile:
        parseFile(save);
        break;
    case MessageBody::kLocation:
        parseLocation(save);
        break;
    // Received ones get their texts from the key verification and call
    // handlers; a restored backup asks for them here.
    case MessageBody::kKeyVerify:
        if (deriveTexts && bodyText.isEmpty())
            deriveText(keyVerificationText());
        break;
    case MessageBody::kCallmessage:
        if (deriveTexts && bodyText.isEmpty())
            deriveText(ZemvoDerivedTexts::callText(this));
        break;
    case MessageBody::kEdit:
    case MessageBody::kReactionMessage:
    case MessageBody::kEditContent:
        break; // changes to other messages, never shown by themselves
    case MessageBody::kDecryptionError: {
        const quint64 failedType = body.decryptionerror().messagetype();
        const bool control = failedType <= quint64(INT_MAX) && getMsgClass(int(failedType)) == MsgClass_Control;
        bodyText = control ? tr("%1 has changed settings: ").arg(senderDisplayName())
                           : tr("Unable to read message.");
        if (save) {
            setModified(true);
            Save();
        }
        break;
    }
    default:
        qCWarning(lcStore).noquote() << "ZEMVO MESSAGE: Error - Protocol Buffer Unknown Message Type. Type ="
                                     << int(body.content_case());
        break;
    }
    syncUploadErrors();
}

// A derived text is shown, not saved here: the restore that asks for it
// stores the row itself.
void ZemvoMessage::deriveText(const QString &text)
{
    if (text.isEmpty())
        return;
    bodyText = text;
    notifyChanged();
}

// Who the key verification is about: the one-to-one peer, or for a manual
// mark the user it names.
QString ZemvoMessage::keyVerificationText()
{
    const ZemvoKeyVerifyInfo info = ZemvoKeyVerifyContent::read(body);
    if (info.kind == ZemvoKeyVerifyInfo::None)
        return QString();
    ZemvoUser *sender = getSenderUser();
    const bool fromSelf = !isInbox() || (sender && sender == getSelfUser());
    ZemvoUser *peer = nullptr;
    if (info.kind == ZemvoKeyVerifyInfo::ManualMark && !info.postponedIDHash.isEmpty()) {
        peer = getUserWithServerIDHash(info.postponedIDHash);
    } else if (ZemvoConvo *conversation = getConvo()) {
        ZemvoReadLocker locker(conversation->membersLock);
        peer = conversation->members.value(0);
    }
    const auto nameOf = [](ZemvoUser *user) { return user ? user->getDisplayName(true) : QString(); };
    return ZemvoKeyVerifyContent::displayLine(info, fromSelf, nameOf(sender), nameOf(peer));
}

void ZemvoMessage::copyReplyTarget()
{
    if (!body.has_inreplyto())
        return;
    inReplyTo = text(body.inreplyto());
    setModified(true);
}

void ZemvoMessage::loadReactions()
{
    releaseReactionList();
    reactions = buildReactionList(&body);
}

void ZemvoMessage::parseText(bool save)
{
    copyReplyTarget();
    loadReactions();
    const MessageBody_Text &content = body.text();
    if (isInbox() || m_parsingAsInbox || !isRead)
        collectMentions(content);
    isContentEdited = body.iscontentedited();
    editTimestamp = body.edittimestamp();
    setModified(true);
    // The stored text with its valid cuts removed (UTF-16 positions).
    bodyText = ZemvoTextContent::displayText(content);
    if (save) {
        setModified(true);
        Save();
    }
    readBotContent(content);
    readLinkPreviews(content);
}

void ZemvoMessage::collectMentions(const MessageBody_Text &content)
{
    metadata.mentions.clear();
    metadata.mentionsMe = false;
    metadata.mentionsAll = false;
    QHash<QString, ZemvoUser *> found;
    auto lookUp = [&found](const QString &hash) {
        auto it = found.find(hash);
        if (it == found.end())
            it = found.insert(hash, getUserWithServerIDHash(hash));
        return it.value();
    };
    ZemvoUser *self = getSelfUser();
    const QString selfHash = self ? self->getServerIDHash() : QString();
    const ZemvoMentionReading reading = ZemvoTextContent::readMentions(
        content, [&lookUp](const QString &hash) { return lookUp(hash) != nullptr; }, selfHash);
    for (const ZemvoMentionRef &ref : reading.mentions) {
        ZemvoMention mention;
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

void ZemvoMessage::readBotContent(const MessageBody_Text &content)
{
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
        metadata.tableItems.clear();
        for (const ZemvoBotTableRow &row : table.rows)
            metadata.addTableItem(row.firstColumnValue, row.secondColumnValue, row.response);
    }
}

void ZemvoMessage::readLinkPreviews(const MessageBody_Text &content)
{
    if (content.has_linkimagemeta()) {
        const LinkImageMeta &image = content.linkimagemeta();
        metadata.linkImageGuid = text(image.guid());
        metadata.linkImageKey = QByteArray::fromStdString(image.key());
        metadata.linkImageFileHash = text(image.filehash());
        metadata.linkImageDomain = text(image.domain());
    }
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

void ZemvoMessage::parseFile(bool save)
{
    copyReplyTarget();
    loadReactions();
    FileInfo entry;
    readFileMessageMetadata(entry, body.file());
    files = FileInfoList{entry};
    setModified(true);
    msgFileName = ZemvoAppContext::filterIllegalCharacters(files.first().name);
    bodyText.clear();
    if (save)
        Save();
}

void ZemvoMessage::parseLocation(bool save)
{
    copyReplyTarget();
    loadReactions();
    const MessageBody_Location &location = body.location();
    shareExpiration = location.shareexpiration();
    latitude = location.latitude();
    longitude = location.longitude();
    editTimestamp = body.edittimestamp();
    isContentEdited = false;
    setModified(true);
    bodyText = tr("I sent my location:");
    if (save)
        Save();
}

QString ZemvoMessage::senderDisplayName()
{
    ZemvoUser *sender = getSenderUser();
    return sender ? sender->getDisplayName(true) : QString();
}

// ---- control messages ----

int ZemvoMessage::settingsChangeMask() const
{
    if (body.content_case() != MessageBody::kControl || !body.control().has_update())
        return 0;
    const MessageBody_Control_State &state = body.control().update();
    if (!state.has_settings())
        return 0;
    int mask = 0;
    for (int change : state.changes())
        mask |= settingsBit(change);
    return mask;
}

QString ZemvoMessage::controlMessageText(const QString &senderName) const
{
    const ConvoKind convoKind = kindOf(vGroupID);
    if (convoKind == ConvoKind::OneToOne)
        return QString();
    const QString kind = convoKind == ConvoKind::Room ? tr("room") : tr("group");
    const bool named = !senderName.isEmpty();
    switch (type) {
    case ZemvoBodyContent::MsgType_Ctrl_CreateRoom:
        if (!named)
            return tr("Created the %1").arg(kind);
        return (convoKind == ConvoKind::Room ? tr("%1 created the room") : tr("%1 created the group"))
            .arg(senderName);
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers:
        return named ? tr("%1 changed %2 members.").arg(senderName, kind) : tr("Changed %1 members.").arg(kind);
    case ZemvoBodyContent::MsgType_Ctrl_LeaveRoom:
        return named ? tr("%1 left the %2.").arg(senderName, kind) : tr("Left the %1.").arg(kind);
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams: {
        const int mask = settingsChangeMask();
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

QString ZemvoMessage::controlMessageDetailText() const
{
    if (kindOf(vGroupID) == ConvoKind::OneToOne)
        return QString();
    if (type == ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers)
        return bodyText;
    if (type == ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams)
        return (settingsChangeMask() & maskFileVault) ? QString() : bodyText;
    return QString();
}

void ZemvoMessage::getRoomStateIds(QByteArray &parent, QByteArray &identifier)
{
    if (body.content_case() != MessageBody::kControl)
        parseBody(false, false);
    if (body.content_case() != MessageBody::kControl || !body.control().has_update())
        return;
    const MessageBody_Control_State &state = body.control().update();
    if (state.has_parent())
        parent = QByteArray::fromStdString(state.parent());
    if (state.has_identifier())
        identifier = QByteArray::fromStdString(state.identifier());
}

} // namespace ZemvoCore
