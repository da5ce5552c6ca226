// Turning a stored message into the values the message list shows.
#include "MessageItem.h"

#include "ZemvoFileTypeTable.h"

#include "DisplayTextCap.h"
#include "EmojiFormatter.h"
#include "MarkupHtml.h"
#include "MarkupScanner.h"
#include "MessageModel.h"
#include "MessageLeadText.h"

#include "EnvironmentMgr.h"
#include "ZemvoAudioVideoControlMessage.h"
#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoLink.h"
#include "ZemvoError.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoReactionList.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

using ZemvoCore::ZemvoMessage;
using ZemvoCore::ZemvoUser;

MessageItem::MessageItem(ZemvoMessage *message, QAbstractItemModel *model)
    : m_message(message)
    , m_model(model)
{
    populate(message);
}

// Null when the item has no model or sits in one of another class; the callers test for it and
// then skip whatever needs the list.
MessageModel *MessageItem::listModel() const
{
    return qobject_cast<MessageModel *>(m_model);
}

// The class stored in the message wins; the one derived from its type is used just while the
// stored one is Unsupported.
int MessageItem::messageClass() const
{
    if (!m_message)
        return ZemvoCore::MsgClass_Unsupported;
    if (m_message->msgClass == ZemvoCore::MsgClass_Unsupported)
        return ZemvoCore::getMsgClass(m_message->type);
    return m_message->msgClass;
}

QString MessageItem::senderName() const
{
    ZemvoUser *sender = m_message ? m_message->getSenderUser() : nullptr;
    return sender ? sender->getDisplayName(true) : QString();
}

// Fills the item from the message and can run again on the same item to refresh it. True means the
// sort key changed, so the row may have to move. False covers both an unchanged place and a
// message refused for lack of a sender. The steps depend on each other: the text comes before the
// file name that replaces it, the id before updateTimes, which sends it in a signal, and the times
// before the dates made from them.
bool MessageItem::populate(ZemvoMessage *message)
{
    if (!message || !message->getSenderUser()) {
        qDebug() << "error, sender user is null";
        return false;
    }
    m_uploadErrorsComputed = false;
    m_message = message;
    const int msgClass = messageClass();

    updatePlainText(msgClass);
    // Taken before the screenshot notice below can replace the text, so the length is that of the
    // message's own text.
    m_plainTextLength = m_plainMessageText.size();
    m_msgId = message->getMsgID();

    if (msgClass == ZemvoCore::MsgClass_Text) {
        if (m_plainMessageText.isEmpty())
            qDebug() << "The stored message is empty.";
        ZemvoCore::ZemvoConvoLink *convo = message->convoLink();
        // Bot buttons and tables are read just from received texts in a one-to-one conversation.
        if (message->isInbox() && convo && convo->convoKind() == ZemvoCore::ZemvoConvo::OneToOne) {
            populateBotButtons();
            populateBotTable();
        }
    }
    m_canCopy = !m_displayText.isEmpty();

    if (msgClass == ZemvoCore::MsgClass_File && !message->files.isEmpty())
        fillFileRecord();
    if (m_file.isScreenshot)
        m_plainMessageText = tr("%1 took a screenshot").arg(senderName());
    if (msgClass == ZemvoCore::MsgClass_Call)
        fillCallFacts();

    updateSendState();
    updateSender();
    const bool moved = updateTimes();

    m_destructTime = message->destructTime;
    m_bor = message->bor;
    m_longDate = m_timeStamp.date().toString(QStringLiteral("MMMM d, yyyy"));
    m_shortDate = m_timeStamp.date().toString(QStringLiteral("MM/dd/yyyy"));
    m_isRead = message->isRead;
    m_isStarred = message->isMsgStarred;

    updateKind(msgClass);
    needsUpdatingRemainingTTL();
    updateErrors();
    linkReplyReference();
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (environment && environment->allowLinkPreview())
        populateLinkPreviews();
    return moved;
}

// Control messages get a composed sentence, or the body when there is none, and skip the rest. For
// others an unchanged body returns at once, so a refresh that brings just a new state keeps the
// pieces the user has opened.
void MessageItem::updatePlainText(int msgClass)
{
    if (msgClass == ZemvoCore::MsgClass_Control) {
        m_plainMessageText = m_message->controlMessageText(senderName());
        if (m_plainMessageText.isEmpty())
            m_plainMessageText = m_message->bodyText;
        return;
    }
    if (m_plainMessageText == m_message->bodyText)
        return;
    m_plainMessageText = m_message->bodyText;
    // messageText() returns a display text that is not empty as it stands, so the old one has to
    // be cleared before the call below can build the new one.
    m_displayText.clear();
    m_plainPiece.clear();
    m_sourceText.clear();
    resetPieces();
    messageText();
    clearLinkPreviews();
    // Replies in the list quote this message, so they are told once its new text is in place.
    refreshReplyReferences();
}

// Takes the first file of the message; the caller has checked that there is one. The file name
// replaces the display text that updatePlainText built from the body.
void MessageItem::fillFileRecord()
{
    const ZemvoCore::FileInfo &file = m_message->files.first();
    m_displayText = file.name;
    m_file.fillFromFileInfo(file, previewBound, previewBound);
    m_fileTypeColor = ZemvoFileTypeTable::lookup(file.metadata.mimeType).colour;
}

void MessageItem::fillCallFacts()
{
    const auto call = ZemvoCore::ZemvoAudioVideoControlMessage::createFromMessageBody(m_message->getBody());
    // A body that does not parse as a call leaves m_call as it was.
    if (!call)
        return;
    ZemvoCore::ZemvoConvo *convo = m_message->getConvo();
    m_call.kind = call->kind;
    m_call.inviteMsgId = call->inviteMsgId;
    // An invite id makes it a meeting in any conversation; without one, a conversation that is not
    // one-to-one does.
    m_call.isMeeting = !call->inviteMsgId.isEmpty() || (convo && convo->convoType != ZemvoCore::ZemvoConvo::OneToOne);
    if (m_message->getBody().has_senderusername())
        m_call.namedSender =
            ZemvoCore::getUserWithUserID(QString::fromStdString(m_message->getBody().senderusername()));
    ZemvoCore::ZemvoAVConvoInfo info;
    if (convo) {
        info.convoType = convo->convoType;
        info.members = convo->convoMembers();
    }
    // A sender named in the body takes precedence over the message's own sender in the
    // descriptions.
    const ZemvoCore::AVMessageDescriptions texts =
        call->descriptions(m_call.namedSender ? m_call.namedSender : m_message->getSenderUser(), &info);
    m_call.statusMsg = texts.statusMsg;
    m_call.subStatusMsg = texts.subStatusMsg;
    // Kind 0 goes on to the data needed to join, which isJoinable() relies on; other kinds carry
    // the start message's id and the duration and stop here.
    if (call->kind != 0) {
        m_call.startMsgId = call->startMsgId();
        m_call.duration = call->callDuration;
        return;
    }
    m_call.id = call->callId;
    m_call.key = call->callKey;
    m_call.uri = call->callURI;
    m_call.uriIPv6 = call->callURIIPv6;
    m_call.participants = call->participants;
    m_call.vGroupId = call->vGroupId;
    // Without a start id the message is itself the start of the call, so its own id is used.
    m_call.startMsgId = call->startMessageId.isEmpty() ? m_msgId : call->startMessageId;
}

void MessageItem::updateSendState()
{
    m_isInbox = m_message->isInbox();
    // The flags below describe sending, so a received message leaves them untouched.
    if (m_isInbox)
        return;
    m_isSending = false;
    switch (m_message->state) {
    case ZemvoCore::MsgState_Waiting:
    case ZemvoCore::MsgState_Sending:
        m_isSending = true;
        break;
    case ZemvoCore::MsgState_Failed:
        m_canResend = true;
        break;
    case ZemvoCore::MsgState_Ready:
    case ZemvoCore::MsgState_Sent:
    case ZemvoCore::MsgState_Committed:
        // Reaching any of these states also wipes an earlier failure, so a message that was resent
        // no longer shows its error or offers another resend.
        m_sent = true;
        m_canResend = false;
        m_sendFailed = false;
        m_msgSendError = false;
        break;
    default:
        break;
    }
}

void MessageItem::updateSender()
{
    // Not checked for null: populate() has already refused a message without a sender, and this
    // must run after that check.
    ZemvoUser *sender = m_message->getSenderUser();
    m_senderUserId = sender->getUserID();
    m_senderUserIdHash = sender->userIDHash;
    m_senderServerIdHash = sender->getServerIDHash();
    m_senderIsBot = sender->isBot;
}

bool MessageItem::updateTimes()
{
    // The rows are ordered to the millisecond: a sent message that starts
    // with its second alone and gets the server's time within that second
    // may have to move too.
    const qint64 key = qint64(m_message->timestamp) * 1000 + m_message->usec / 1000;
    // The first fill has no earlier key to compare with and never reports a move. Later, a message
    // at second 1000 whose usec goes from 0 to 250999 changes its key from 1000000 to 1000250 and
    // does.
    const bool moved = m_timeStamp.isValid() && key != m_sortKey;
    m_timeStamp = QDateTime::fromMSecsSinceEpoch(key);
    m_sortKey = key;
    // The edit time is in microseconds, unlike the share expiration below, which is in seconds.
    if (m_message->editTimestamp != 0)
        m_editTimestamp = QDateTime::fromMSecsSinceEpoch(qint64(m_message->editTimestamp / 1000));
    if (m_message->shareExpiration > 0)
        m_locationShareExpiration = QDateTime::fromSecsSinceEpoch(m_message->shareExpiration);
    // Sent on each refresh of a message with a share, not just when its position changes. A
    // negative expiration is announced too, but leaves m_locationShareExpiration as it was.
    if (m_message->shareExpiration != 0) {
        if (MessageModel *model = listModel())
            emit model->locationShareChanged(m_message->latitude, m_message->longitude, m_locationShareExpiration,
                                             m_editTimestamp, false, m_msgId);
    }
    return moved;
}

void MessageItem::updateKind(int msgClass)
{
    // Text is the starting value, so a class not listed below is shown as text.
    m_msgType = Text;
    switch (msgClass) {
    case ZemvoCore::MsgClass_DecryptError:
        m_msgType = DecryptionError;
        break;
    case ZemvoCore::MsgClass_KeyVerification:
        m_msgType = KeyVerification;
        break;
    case ZemvoCore::MsgClass_Control:
        m_msgType = Control;
        switch (m_message->type) {
        case ZemvoBodyContent::MsgType_Ctrl_CreateRoom:
            // Creating a room has a message type of its own; the other control types share Control
            // and differ in m_ctlMsgType.
            m_msgType = ControlCreateRoom;
            m_ctlMsgType = CreateRoom;
            break;
        case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers:
            m_ctlMsgType = EditMembers;
            break;
        case ZemvoBodyContent::MsgType_Ctrl_LeaveRoom:
            m_ctlMsgType = LeaveRoom;
            break;
        case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams:
            m_ctlMsgType = EditSettings;
            break;
        case ZemvoBodyContent::MsgType_Ctrl_DeleteRoom:
            m_ctlMsgType = DeleteRoom;
            break;
        default:
            m_ctlMsgType = UnknownCtlMsgType;
            break;
        }
        break;
    case ZemvoCore::MsgClass_File:
        m_msgType = File;
        break;
    case ZemvoCore::MsgClass_Call:
        m_msgType = Call;
        break;
    case ZemvoCore::MsgClass_Location:
        m_msgType = Location;
        m_latitude = m_message->latitude;
        m_longitude = m_message->longitude;
        break;
    default:
        break;
    }
    // Done once the kind is known, so a file name or control text is left alone. A second pass
    // finds no line feeds and changes nothing.
    if (m_msgType == Text)
        m_displayText.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

void MessageItem::updateErrors()
{
    // Errors are recorded for messages that failed to go out, never for
    // received ones: those need no query on the GUI thread (a page of
    // them would make one each).
    const QList<ZemvoCore::ZemvoError *> errors =
        m_message->isInbox() ? QList<ZemvoCore::ZemvoError *>() : m_message->getErrors();
    m_hasErrors = !errors.isEmpty();
    QStringList texts;
    for (ZemvoCore::ZemvoError *error : errors) {
        const QString text = error ? error->errorText() : QString();
        // Equal texts are kept once, in the order first met: errors A, B, A give "A" and "B", each
        // followed by a line feed.
        if (error && !texts.contains(text))
            texts.append(text);
    }
    m_errorTexts.clear();
    for (const QString &text : qAsConst(texts))
        m_errorTexts += text + QLatin1Char('\n');
}

// ---- texts ----

// A received text has no length limit: only the pieces a row shows are
// parsed and laid out, never the whole text at once.
QString MessageItem::messageText()
{
    if (!m_displayText.isEmpty())
        return m_displayText;
    // cut.end is where the shown piece stops and cut.next where the following one starts; the two
    // are kept apart because they need not be equal.
    const DisplayTextCap::Cut cut = DisplayTextCap::piece(m_plainMessageText, 0);
    const MessageLeadText piece = MessageLeadText::of(m_plainMessageText.left(cut.end));
    m_displayText = piece.html();
    m_plainPiece = piece.plainCharacters();
    // m_nextPieceStart moves on with showMore(), while m_firstPieceNext stays so that showLess()
    // can return to it.
    m_firstPieceNext = m_nextPieceStart = cut.next;
    m_morePieces.removeRows(0, m_morePieces.rowCount());
    return m_displayText;
}

QString MessageItem::plainLeadText()
{
    if (m_msgType != Text)
        return QString();
    // Called for its side effect: it fills m_plainPiece together with the display text, unless
    // that is already built.
    messageText();
    return m_plainPiece;
}

QString MessageItem::pieceHtml(const QString &text)
{
    return MessageLeadText::of(text).html();
}

void MessageItem::resetPieces()
{
    // -1 means the text has not been cut yet, which differs from a cut that reached the end of the
    // text.
    m_firstPieceNext = m_nextPieceStart = -1;
    m_morePieces.removeRows(0, m_morePieces.rowCount());
}

bool MessageItem::isTruncated()
{
    // A file message's display text is its file name, not a piece.
    if (m_msgType == File)
        return false;
    // The cut may not have been made yet, and messageText() makes it; this is why a question about
    // the text can change the item.
    if (m_nextPieceStart < 0 && m_displayText.isEmpty())
        messageText();
    // With 5000 characters, a next start of 2000 means there is more to show and one of 5000 means
    // there is not.
    return m_nextPieceStart >= 0 && m_nextPieceStart < m_plainMessageText.size();
}

bool MessageItem::showMore()
{
    if (!isTruncated())
        return false;
    const DisplayTextCap::Cut cut = DisplayTextCap::piece(m_plainMessageText, m_nextPieceStart);
    const int row = m_morePieces.rowCount();
    m_morePieces.insertRows(row, 1);
    // If the next piece starts at 2000 and its cut ends at 3990 with the next start at 4000, the
    // new row holds 1990 characters and the following call begins at 4000.
    m_morePieces.setData(m_morePieces.index(row),
                         pieceHtml(m_plainMessageText.mid(m_nextPieceStart, cut.end - m_nextPieceStart)));
    m_nextPieceStart = cut.next;
    return true;
}

bool MessageItem::showLess()
{
    if (m_morePieces.rowCount() == 0)
        return false;
    m_morePieces.removeRows(0, m_morePieces.rowCount());
    // Without this the next showMore() would go on after the removed pieces and leave a gap behind
    // the first one.
    m_nextPieceStart = m_firstPieceNext;
    return true;
}

DString MessageItem::previewSourceText() const
{
    static const EmojiFormatter formatter;
    // Cuts with the smaller preview limits, so a list can show a very long message without parsing
    // all of it. The item's own pieces and caches are not touched.
    const DisplayTextCap::Cut cut = DisplayTextCap::piece(m_plainMessageText, 0, DisplayTextCap::previewCharacters,
                                                          DisplayTextCap::previewLines);
    DString parts = formatter.createDString(m_plainMessageText.left(cut.end));
    scanMarkup(parts);
    // Added after the markup scan, so the dots are not scanned, and just when text was left out.
    if (cut.end < m_plainMessageText.size())
        parts.append(DStringPart(QStringLiteral("...")));
    return parts;
}

// Parses the whole text, not a piece, and keeps the result until the text changes or
// dropDisplayCache() is called. An empty text gives an empty result, which is built anew on each
// call.
QVariant MessageItem::msgSourceText()
{
    if (m_sourceText.isEmpty()) {
        static const EmojiFormatter formatter;
        m_sourceText = formatter.createDString(m_plainMessageText);
        scanMarkup(m_sourceText);
    }
    return QVariant::fromValue(m_sourceText);
}

QVariant MessageItem::msgEditToText()
{
    return msgSourceText();
}

QVariant MessageItem::msgReplyToText()
{
    // A copy, so shortening the quote leaves the cached source whole.
    DString quote = msgSourceText().value<DString>();
    // The limit counts parts, not characters: an emoji is one part. A quote of exactly
    // replyQuoteParts parts stays whole; one more part is dropped and the dots take its place.
    if (quote.size() > replyQuoteParts) {
        quote.erase(quote.begin() + replyQuoteParts, quote.end());
        quote.append(DStringPart(QStringLiteral("...")));
    }
    return QVariant::fromValue(quote);
}

QString MessageItem::undecoratedText()
{
    const DString source = msgSourceText().value<DString>();
    QString text;
    for (const DStringPart &part : source) {
        // Marker parts are left out, so the text comes back without its markup.
        if (part.kind() != DStringPartKind::Marker)
            text += part.textForm();
    }
    return text;
}

// Drops the parsed source alone, to be built again by the next msgSourceText(); the display text
// and the opened pieces stay.
void MessageItem::dropDisplayCache()
{
    m_sourceText.clear();
}

QString MessageItem::replyToMsgId() const
{
    return m_message ? m_message->inReplyTo : QString();
}

// ---- small readers ----

int MessageItem::locationShareConfigured() const
{
    return m_message && m_message->shareExpiration != 0 ? 1 : 0;
}

bool MessageItem::locationShareActive() const
{
    // The share still counts as active in the very second it expires.
    return m_message && m_message->shareExpiration >= ZemvoCore::ZemvoMessageEnvironment::currentClockTime();
}

qint64 MessageItem::tsSecs() const
{
    return m_message ? m_message->timestamp : 0;
}

int MessageItem::tsUsecs() const
{
    return m_message ? m_message->usec : 0;
}

qint64 MessageItem::timestampKey() const
{
    // In microseconds, finer than the millisecond key kept by updateTimes(): second 1000 with usec
    // 250999 gives 1000250999 here and 1000250 there. The two must not be compared.
    return qint64(tsSecs()) * 1000000 + tsUsecs();
}

QString MessageItem::convoId() const
{
    return m_message ? m_message->vGroupID : QString();
}

bool MessageItem::isContentEdited() const
{
    return m_message && m_message->isContentEdited;
}

bool MessageItem::hasReactions() const
{
    return reactionList() != nullptr;
}

ZemvoCore::ZemvoReactionList *MessageItem::reactionList() const
{
    ZemvoCore::ZemvoReactionList *list = m_message ? m_message->reactions : nullptr;
    // An empty list is reported as none, so hasReactions() turns false again when the last
    // reaction is gone.
    return list && list->rowCount() > 0 ? list : nullptr;
}

bool MessageItem::isJoinable() const
{
    return m_msgType == Call && m_call.kind == 0 && !m_call.vGroupId.isEmpty();
}

bool MessageItem::lastUnreadBookmark() const
{
    MessageModel *model = listModel();
    // A negative key stands for no bookmark. Otherwise the message is found by its microsecond
    // key, not by its id.
    return model && model->unreadBookmarkKey() >= 0 && model->unreadBookmarkKey() == timestampKey();
}

QString MessageItem::controlMsgDecoration() const
{
    if (!m_message)
        return QString();
    switch (m_message->type) {
    case ZemvoBodyContent::MsgType_Ctrl_CreateRoom:
        return QStringLiteral("ic-settings-alt");
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomMembers:
    case ZemvoBodyContent::MsgType_Ctrl_LeaveRoom:
        return QStringLiteral("group-3");
    case ZemvoBodyContent::MsgType_Ctrl_ModifyRoomParams: {
        const int mask = m_message->settingsChangeMask();
        // The order decides when several settings change at once: a mask of 65 has both tested
        // bits set and gives "group-3".
        if (mask & 1)
            return QStringLiteral("group-3");
        if (mask & 64)
            return QStringLiteral("saved-item-alt");
        return QStringLiteral("ic-settings-alt");
    }
    case ZemvoBodyContent::MsgType_KeyVerification:
        return QStringLiteral("shield-alt");
    default:
        return QString();
    }
}

QSortFilterProxyModel *MessageItem::ctlMsgModel() const
{
    MessageModel *model = listModel();
    return model ? model->sortedCtlMsgModel() : nullptr;
}

// ---- reply references ----

void MessageItem::linkReplyReference()
{
    // References are stored under the reply's message id, so a reply that has just a temporary id
    // waits. populate() calls this each time and links it once the id is there.
    if (!m_message || (m_message->getMsgID().isEmpty() && !m_message->tMsgID.isEmpty()))
        return;
    const QString target = replyToMsgId();
    MessageModel *model = listModel();
    if (target.isEmpty() || m_replyLinked || !model)
        return;
    int row = -1;
    QPointer<MessageItem> replied = model->findRowByMsgId(target, row);
    // The quoted message may not be in the list; m_replyLinked then stays false and the next
    // populate() looks again.
    if (!replied)
        return;
    replied->addReplyReference(this);
    m_replyLinked = true;
}

void MessageItem::addReplyReference(QPointer<MessageItem> reply)
{
    // Keyed by the reply's id, so the same reply is added once.
    if (!reply || m_replyReferences.contains(reply->msgId()))
        return;
    qInfo().noquote() << "REPLY REFERENCE: For message-id = " + m_msgId + ", added reply reference message-id = " +
                             reply->msgId();
    m_replyReferences.insert(reply->msgId(), reply);
}

void MessageItem::refreshReplyReferences()
{
    MessageModel *model = listModel();
    if (!model)
        return;
    for (auto it = m_replyReferences.cbegin(); it != m_replyReferences.cend(); ++it) {
        int row = -1;
        // Looked up again by id, because the row is needed for the signal and the reply may have
        // left the list since; in that case it is skipped.
        QPointer<MessageItem> replier = model->findRowByMsgId(it.key(), row);
        if (!replier || !replier->getMessage())
            continue;
        const QModelIndex top = model->index(0);
        const QModelIndex bottom = model->index(row);
        if (!top.isValid() || !bottom.isValid()) {
            qInfo().noquote() << "REPLY REFERENCE: For message-id = " + m_msgId +
                                     ", failed to update reply reference message-id = " + it.key() +
                                     ", model index invalid.";
            continue;
        }
        qInfo().noquote() << "REPLY REFERENCE: For message-id = " + m_msgId + ", update reply reference message-id = " +
                                 it.key();
        ZemvoMessage *message = replier->getMessage();
        // The reply's target is emptied and announced, then put back and announced again. A view
        // thus sees the value change and rebuilds the quote, where the same id sent twice could
        // pass as no change.
        message->inReplyTo.clear();
        message->setModified(true);
        // The range runs from the first row to the reply's row, so the rows between are announced
        // as well.
        emit model->dataChanged(top, bottom);
        message->inReplyTo = m_msgId;
        message->setModified(true);
        emit model->dataChanged(top, bottom);
    }
}
