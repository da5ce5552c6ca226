#pragma once

#include "ConvoActivator.h"
#include "DString.h"
#include "EmojiFormatter.h"
#include "Settings.h"

#include <QMap>
#include <QPointer>
#include <QString>

class ConvoItem;
class ConvoModelMgr;
class QQuickTextDocument;
class QTextDocument;

// The conversation on screen, as far as the window needs it today: which
// conversation is current (or the landing page), its header values, and
// the signed-in flag that gates desktop notifications. QML writes
// `vgroupID` or calls `activateConvo`; the list manager then publishes the
// conversation's message model as "convoMessages". A conversation asked
// for before its list row exists shows the landing page and opens as soon
// as the row is added. The message list marks
// what the user has seen through `markReadInConvo` and
// `markCurrentConversationReadLocally`. It keeps each conversation's draft
// (what the message entry holds, with its mentions and emoji, and the
// message it replies to or edits) in memory and refills the entry's
// document when a conversation opens (ActiveConvoControllerDrafts.cpp).
// Security levels join when the rest of the active conversation is built.
//
// GUI thread only.
class ActiveConvoController : public ConvoActivator
{
    Q_OBJECT
    Q_PROPERTY(QString vgroupID READ vgroupID WRITE setVgroupID NOTIFY currentConvoChanged)
    Q_PROPERTY(bool displayLanding READ displayLanding NOTIFY landingChanged)
    Q_PROPERTY(QString convoTitle READ convoTitle NOTIFY convoPropertiesChanged)
    Q_PROPERTY(QString convoPurpose READ convoPurpose NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isSecureRoom READ isSecureRoom NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isGroupConvo READ isGroupConvo NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool isConvoOneToOne READ isConvoOneToOne NOTIFY convoPropertiesChanged)
    Q_PROPERTY(int convoTTL READ convoTTL NOTIFY convoPropertiesChanged)
    Q_PROPERTY(int convoBOR READ convoBOR NOTIFY convoPropertiesChanged)
    Q_PROPERTY(QString convoState READ convoState NOTIFY convoPropertiesChanged)
    Q_PROPERTY(bool mainWindowActive READ mainWindowActive WRITE setMainWindowActive NOTIFY mainWindowActiveChanged)
    Q_PROPERTY(QString draftReplyToMsgId READ draftReplyToMsgId WRITE setDraftReplyToMsgId NOTIFY draftReplyToMsgIdChanged)
    Q_PROPERTY(QString draftEditToMsgId READ draftEditToMsgId WRITE setDraftEditToMsgId NOTIFY draftEditToMsgIdChanged)
public:
    explicit ActiveConvoController(QObject *parent = nullptr);

    void setConvoModelMgr(ConvoModelMgr *manager);
    // The save-draft preference (drafts are dropped when it goes off) and
    // the parser of drafts set from message text; either may be null.
    void setSettings(Settings *settings);
    void setEmojiFormatter(EmojiFormatter *formatter) { m_emojiFormatter = formatter; }
    QPointer<ConvoItem> currentItem() const override { return m_current; }
    void refreshConvoProperties() override;
    void deactivateAllConvos() override;

    QString vgroupID() const;
    void setVgroupID(const QString &vgroupId) { activateConvo(vgroupId, true); }
    bool displayLanding() const { return m_displayLanding; }
    QString convoTitle() const;
    QString convoPurpose() const;
    bool isSecureRoom() const;
    bool isGroupConvo() const;
    bool isConvoOneToOne() const;
    int convoTTL() const;
    int convoBOR() const;
    QString convoState() const;
    bool mainWindowActive() const { return m_mainWindowActive; }
    void setMainWindowActive(bool active);

    // Set when a session has finished signing in, cleared at logout.
    bool loggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }

    // True when that conversation is open afterwards. An id no list row
    // has leaves the open conversation for the landing page and is kept
    // until its row is added (or another activation comes first).
    Q_INVOKABLE bool activateConvo(const QString &vgroupId, bool checkIfCurrent = true);
    Q_INVOKABLE void activateLandingPage();
    // The open conversation's name as a person reads it: the room's name,
    // the group's members, the peer's first and last name.
    Q_INVOKABLE QString getCurrentConvoName() const;

    // ---- drafts (the open conversation's; the empty key with none open) ----
    // Binds the message entry's document, once, when the entry is made.
    Q_INVOKABLE void setupTextObject(QQuickTextDocument *quickTextDocument);
    Q_INVOKABLE void addMention(int cursorPosition, const QString &name, const QString &userId);
    Q_INVOKABLE void storeCurrentDocumentAsDString();
    // The draft as the entry counts positions: an emoji is one "%".
    Q_INVOKABLE QString getMentionString() const;
    Q_INVOKABLE DString getDraftMessage() const;
    Q_INVOKABLE int getDraftMessageLength() const;
    Q_INVOKABLE void setDraftMessage(const DString &message);
    // markdown true: the text as it is; false: emoji, mentions and markers
    // recognised.
    Q_INVOKABLE void setDraftMessage(const QString &message, bool markdown = true);
    Q_INVOKABLE void clearDraftMessage();
    QString draftReplyToMsgId() const { return m_draftTargets.value(vgroupID()).replyToMsgId; }
    QString draftEditToMsgId() const { return m_draftTargets.value(vgroupID()).editToMsgId; }
    void setDraftReplyToMsgId(const QString &msgId);
    void setDraftEditToMsgId(const QString &msgId);

    // ---- look-ups in the open conversation's messages (-1: none) ----
    Q_INVOKABLE int getMessageFromId(const QString &msgId) const;
    // That message's row in the room-history list.
    Q_INVOKABLE int getMessageHistoryEntryFromId(const QString &msgId) const;
    Q_INVOKABLE int getFirstHit(const QString &keywords) const;
    // After a jump to a message found by search: its unread run counts as
    // seen from there.
    Q_INVOKABLE void updateLastUnreadBookmarkAfterGotoMsg();

public slots:
    // Read marks of the open conversation, called by the message list: all
    // read when the list is at its end or its newest unread row is seen;
    // otherwise the newest unread rows not yet seen wait, flagged pending,
    // until they scroll into view. Nothing while the window is inactive.
    void markReadInConvo(bool checkBookmark, bool atEnd);
    void markCurrentConversationReadLocally();
    // A locked bubble of the open conversation was clicked: read up to it.
    void messageUnlock(const QString &vgroupId, int timestamp, int usecs);
    // A list row was added: the conversation waiting for it opens.
    void recheckActivateConvo(QPointer<ConvoItem> item);

signals:
    void landingChanged();
    void anyConvoActivated();
    void convoPropertiesChanged();
    void mainWindowActiveChanged();
    void draftCleared();
    void draftReplyToMsgIdChanged();
    void draftEditToMsgIdChanged();

private:
    struct DraftTargets
    {
        QString replyToMsgId;
        QString editToMsgId;
    };

    void makeCurrent(ConvoItem *item);
    void restoreDraft(const QString &vgroupId);
    void onDocumentChanged();
    void onSaveDraftChanged();
    void setDraftTarget(QString DraftTargets::*target, QString DraftTargets::*other, const QString &msgId);
    void emitTargetChanged(QString DraftTargets::*target);
    int findRow(int role, const QString &text) const;

    QPointer<ConvoModelMgr> m_manager;
    QPointer<ConvoItem> m_current;
    QPointer<Settings> m_settings;
    QPointer<EmojiFormatter> m_emojiFormatter;
    QPointer<QTextDocument> m_textDocument;
    QMap<QString, DString> m_drafts;
    QMap<QString, DraftTargets> m_draftTargets;
    QString m_pendingVGroupId;
    bool m_displayLanding = false;
    bool m_activating = false;
    bool m_loggedIn = false;
    bool m_mainWindowActive = false;
};
