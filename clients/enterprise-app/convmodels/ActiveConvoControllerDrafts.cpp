// The active conversation's drafts: what the message entry holds per
// conversation, its reply and edit targets, the binding to the entry's
// document, and look-ups in the open conversation's messages.
#include "ActiveConvoController.h"

#include "ConvoItem.h"
#include "DraftDocument.h"
#include "EmojiFormatter.h"
#include "MessageModel.h"
#include "Settings.h"

#include <QQuickTextDocument>
#include <QSortFilterProxyModel>
#include <QTextDocument>

// Disconnecting with a null signal and slot drops every connection from the old settings object to
// this one, so only the newest object can trigger onSaveDraftChanged. Passing null leaves no
// settings, which restoreDraft treats like the preference being off. The drafts already held stay
// as they are.
void ActiveConvoController::setSettings(Settings *settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (settings)
        connect(settings, &Settings::saveDraftMessageChanged, this, &ActiveConvoController::onSaveDraftChanged);
}

void ActiveConvoController::onSaveDraftChanged()
{
    // Only switching the preference off acts here, and it forgets the drafts of all conversations
    // at once. The reply and edit targets live in m_draftTargets and are kept, and the text now in
    // the entry is not touched.
    if (m_settings && !m_settings->saveDraftMessage())
        m_drafts.clear();
}

void ActiveConvoController::setupTextObject(QQuickTextDocument *quickTextDocument)
{
    // A null wrapper or document returns before anything is disconnected, so an earlier binding
    // stays in force.
    if (!quickTextDocument || !quickTextDocument->textDocument())
        return;
    // The old document must be let go first, or its edits would still call onDocumentChanged,
    // which works on whatever m_textDocument points to by then.
    if (m_textDocument)
        disconnect(m_textDocument, nullptr, this, nullptr);
    m_textDocument = quickTextDocument->textDocument();
    DraftDocument::registerMentionHandler(m_textDocument, this);
    connect(m_textDocument, &QTextDocument::contentsChanged, this, &ActiveConvoController::onDocumentChanged);
}

// A character typed inside a mention makes it no mention: it goes whole.
// Each removal changes the document again, so every damaged one goes.
void ActiveConvoController::onDocumentChanged()
{
    if (m_textDocument)
        DraftDocument::removeDamagedMention(m_textDocument);
}

void ActiveConvoController::addMention(int cursorPosition, const QString &name, const QString &userId)
{
    if (m_textDocument)
        DraftDocument::insertMention(m_textDocument, cursorPosition, name, userId);
}

void ActiveConvoController::storeCurrentDocumentAsDString()
{
    // The text is filed under the current conversation's id, so there must be one. While
    // m_activating is set the entry's content is not stored, as it need not belong to the
    // conversation that vgroupID() names at that moment.
    if (!m_current || !m_textDocument || m_activating)
        return;
    m_drafts.insert(vgroupID(), DraftDocument::toDString(m_textDocument));
}

// While the save-draft preference is off a reopened conversation starts
// empty.
void ActiveConvoController::restoreDraft(const QString &vgroupId)
{
    if (!m_textDocument)
        return;
    // The document is filled even when there is no draft or the preference is off: an empty
    // DString replaces the text left from the previous conversation. Missing settings count as
    // off.
    const bool keep = m_settings && m_settings->saveDraftMessage();
    DraftDocument::fill(m_textDocument, keep ? m_drafts.value(vgroupId) : DString());
}

QString ActiveConvoController::getMentionString() const
{
    const QString key = vgroupID();
    if (key.isEmpty())
        return QString();
    QString clean;
    // Builds a plain string from the stored draft, not from the live document. An emoji becomes a
    // single '%', a marker adds nothing and other parts add their character form: "hi ", an emoji,
    // a marker and "bob" give "hi %bob".
    for (const DStringPart &part : m_drafts.value(key)) {
        if (part.kind() == DStringPartKind::Emoji)
            clean += QLatin1Char('%');
        else if (part.kind() != DStringPartKind::Marker)
            clean += part.characterForm();
    }
    return clean;
}

DString ActiveConvoController::getDraftMessage() const
{
    return m_current ? m_drafts.value(vgroupID()) : DString();
}

int ActiveConvoController::getDraftMessageLength() const
{
    // Measures the text form of the draft, not its number of parts. With no conversation open the
    // draft is empty.
    return DString::toString(getDraftMessage(), 1).size();
}

void ActiveConvoController::setDraftMessage(const DString &message)
{
    if (m_current)
        m_drafts.insert(vgroupID(), message);
}

void ActiveConvoController::setDraftMessage(const QString &message, bool markdown)
{
    // Markdown text, or any text while there is no emoji formatter, is taken literally. Otherwise
    // the formatter builds the parts. Both ways end in the overload above, which ignores the
    // message when no conversation is open.
    if (markdown || !m_emojiFormatter)
        setDraftMessage(DString::fromPlainText(message));
    else
        setDraftMessage(m_emojiFormatter->createDString(message));
}

void ActiveConvoController::clearDraftMessage()
{
    // The key is read once, so the draft and the targets are removed for the same conversation
    // even if a slot of draftCleared switches to another. Slots of draftCleared still find the old
    // targets; both target signals follow whether or not a target was set.
    const QString key = vgroupID();
    m_drafts.remove(key);
    emit draftCleared();
    m_draftTargets.remove(key);
    emit draftReplyToMsgIdChanged();
    emit draftEditToMsgIdChanged();
}

// A reply and an edit exclude each other: setting one clears the other.
void ActiveConvoController::setDraftReplyToMsgId(const QString &msgId)
{
    setDraftTarget(&DraftTargets::replyToMsgId, &DraftTargets::editToMsgId, msgId);
}

void ActiveConvoController::setDraftEditToMsgId(const QString &msgId)
{
    setDraftTarget(&DraftTargets::editToMsgId, &DraftTargets::replyToMsgId, msgId);
}

void ActiveConvoController::emitTargetChanged(QString DraftTargets::*target)
{
    if (target == &DraftTargets::replyToMsgId)
        emit draftReplyToMsgIdChanged();
    else
        emit draftEditToMsgIdChanged();
}

// Takes pointers to members so that reply and edit share one piece of logic. With reply "a" set,
// choosing edit "b" first clears the reply and signals it, then stores "b" and signals the edit.
void ActiveConvoController::setDraftTarget(QString DraftTargets::*target, QString DraftTargets::*other,
                                           const QString &msgId)
{
    const QString key = vgroupID();
    auto entry = m_draftTargets.find(key);
    // A conversation without an entry gets one holding just this target. The other is empty by
    // construction, so it needs no signal.
    if (entry == m_draftTargets.end()) {
        DraftTargets targets;
        targets.*target = msgId;
        m_draftTargets.insert(key, targets);
        emitTargetChanged(target);
        return;
    }
    if ((*entry).*target == msgId)
        return;
    if (!((*entry).*other).isEmpty()) {
        ((*entry).*other).clear();
        emitTargetChanged(other);
    }
    (*entry).*target = msgId;
    emitTargetChanged(target);
}

// Scans the open conversation's messages from row 0 and returns the first row whose role text
// contains the given text, ignoring case, or -1. The row belongs to the unsorted MessageModel, not
// to the view on screen.
int ActiveConvoController::findRow(int role, const QString &text) const
{
    MessageModel *messages = m_current ? m_current->getMessageModel() : nullptr;
    if (!messages)
        return -1;
    for (int row = 0; row < messages->rowCount(); ++row) {
        if (messages->data(messages->index(row), role).toString().contains(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

int ActiveConvoController::getMessageFromId(const QString &msgId) const
{
    return findRow(MessageModel::MsgIdRole, msgId);
}

int ActiveConvoController::getMessageHistoryEntryFromId(const QString &msgId) const
{
    const int row = getMessageFromId(msgId);
    MessageModel *messages = m_current ? m_current->getMessageModel() : nullptr;
    if (row < 0 || !messages)
        return -1;
    // Translates the source row into the row of the sorted view. A message which that view filters
    // out maps to an invalid index, whose row is -1, the same answer as for an unknown id.
    return messages->sortedCtlMsgModel()->mapFromSource(messages->index(row)).row();
}

int ActiveConvoController::getFirstHit(const QString &keywords) const
{
    return findRow(MessageModel::MsgRole, keywords);
}
