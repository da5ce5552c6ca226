#pragma once

#include "ConvoActivator.h"
#include "DString.h"
#include "EmojiFormatter.h"
#include "Settings.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class CoachMarkMgr;
class ConvoGuardLevels;
class ConvoItem;
class ConvoModelMgr;
class ConvoNotifyMsg;
class DashboardData;
class QQuickTextDocument;
class QTextDocument;
class ZemvoUserStatusRefreshMgr;
namespace ZemvoCore {
class ZemvoAudioVideoControlMgr;
class ZemvoUser;
}

// The conversation on screen and everything the window shows of it: its
// header values (title, purpose, members, moderators, expiry limits capped
// by the network's maximums, type flags, sync state, unread counts, the
// meeting in progress), its security level with the notice bar above the
// entry (`ConvoNotifyMsg`), and the signed-in flag that gates desktop
// notifications. Each property has its own change signal, emitted only
// when the value changed.
//
// QML writes `vgroupID` or calls `activateConvo`; opening a conversation
// warns of members with mixed-script names, pages its stored messages in,
// refreshes its guard level and its members' status, hands the viewed mark
// over, publishes its message model as "convoMessages", scrolls to its
// unread bookmark, runs the first-view coach mark and restores its draft.
// A conversation asked for before its list row exists shows the landing
// page and opens as soon as the row is added. The message list marks what
// the user has seen through `markReadInConvo` and
// `markCurrentConversationReadLocally`.
//
// It keeps each conversation's draft (what the message entry holds, with
// its mentions and emoji, and the message it replies to or edits) in
// memory and refills the entry's document when a conversation opens
// (ActiveConvoControllerDrafts.cpp).
//
// GUI thread only.
class ActiveConvoController : public ConvoActivator
{
    Q_OBJECT
    Q_PROPERTY(bool displayLanding READ displayLanding NOTIFY landingChanged)
    Q_PROPERTY(QString vgroupID READ vgroupID WRITE setVgroupID NOTIFY currentConvoChanged)
    Q_PROPERTY(int convoTTL READ convoTTL NOTIFY convoTTLChanged)
    Q_PROPERTY(int convoBOR READ convoBOR NOTIFY convoBORChanged)
    Q_PROPERTY(QString convoTitle READ convoTitle NOTIFY convoTitleChanged)
    Q_PROPERTY(QString convoPurpose READ convoPurpose NOTIFY convoPurposeChanged)
    Q_PROPERTY(QVariant convoModerators READ convoModerators NOTIFY convoModeratorsChanged)
    Q_PROPERTY(QVariant convoUsers READ convoUsers NOTIFY convoUsersChanged)
    Q_PROPERTY(bool isModerator READ isModerator NOTIFY convoIsMasterChanged)
    Q_PROPERTY(bool isSecureRoom READ isSecureRoom NOTIFY isSecureRoomChanged)
    Q_PROPERTY(bool isGroupConvo READ isGroupConvo NOTIFY isConvoRoomChanged)
    Q_PROPERTY(bool isConvoOneToOne READ isConvoOneToOne NOTIFY isConvoOneToOneChanged)
    Q_PROPERTY(QString convoState READ convoState NOTIFY convoStateChanged)
    Q_PROPERTY(bool userActivity READ userActivity NOTIFY userActivityChanged)
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY unreadMessagesChanged)
    Q_PROPERTY(int unreadMentionCnt READ unreadMentionCnt NOTIFY unreadMentionCntChanged)
    Q_PROPERTY(bool convoNotifyMe READ convoNotifyMe NOTIFY convoNotifyMeChanged)
    Q_PROPERTY(QStringList convoNotifyList READ convoNotifyList NOTIFY currentConvoChanged)
    Q_PROPERTY(int outOfNetworkUsersCount READ outOfNetworkUsersCount NOTIFY outOfNetworkUsersCountChanged)
    Q_PROPERTY(QString draftReplyToMsgId READ draftReplyToMsgId WRITE setDraftReplyToMsgId NOTIFY draftReplyToMsgIdChanged)
    Q_PROPERTY(QString draftEditToMsgId READ draftEditToMsgId WRITE setDraftEditToMsgId NOTIFY draftEditToMsgIdChanged)
    Q_PROPERTY(bool convoMeetingInProgress READ convoMeetingInProgress NOTIFY convoMeetingInProgressChanged)
    Q_PROPERTY(bool mainWindowActive READ mainWindowActive WRITE setMainWindowActive NOTIFY mainWindowActiveChanged)
    Q_PROPERTY(bool guardCheck READ guardCheck WRITE setGuardCheck NOTIFY guardCheckChanged)
    Q_PROPERTY(bool guardWarning READ guardWarning NOTIFY guardWarningChanged)
    Q_PROPERTY(bool hasBotModerator READ hasBotModerator NOTIFY hasBotModeratorChanged)
    Q_PROPERTY(bool botModeratorAck READ botModeratorAck WRITE setBotModeratorAck NOTIFY botModeratorAckChanged)
    Q_PROPERTY(int guardLevelId READ guardLevelId NOTIFY guardLevelIdChanged)
    Q_PROPERTY(int guardLevel READ guardLevel NOTIFY guardLevelChanged)
    Q_PROPERTY(QString guardLabel READ guardLabel NOTIFY guardLabelChanged)
    Q_PROPERTY(QString guardTextColor READ guardTextColor NOTIFY guardTextColorChanged)
    Q_PROPERTY(QString guardBgColor READ guardBgColor NOTIFY guardBgColorChanged)
public:
    enum CONVO_TYPE { CONVERSATION = 0, SECURE_ROOM = 1 };
    Q_ENUM(CONVO_TYPE)

    // The coach-mark manager runs the first-view tours; it may be null.
    explicit ActiveConvoController(CoachMarkMgr *coachMarkMgr = nullptr, QObject *parent = nullptr);
    ~ActiveConvoController() override;

    void setConvoModelMgr(ConvoModelMgr *manager);
    // The save-draft preference (drafts are dropped when it goes off) and
    // the parser of drafts set from message text; either may be null.
    void setSettings(Settings *settings);
    void setEmojiFormatter(EmojiFormatter *formatter) { m_emojiFormatter = formatter; }
    // Who an opened conversation is reported to; each may be null (then
    // skipped): the members' status refresh, the call status refresh (not
    // while the dashboard says a call runs) and the security-level guard.
    void setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager);
    void setAudioVideoControlMgr(ZemvoCore::ZemvoAudioVideoControlMgr *manager);
    void setDashboardData(DashboardData *dashboard);
    void setGuardLevels(ConvoGuardLevels *guard) { m_guard = guard; }
    ConvoNotifyMsg *notifyMsg() const { return m_notifyMsg; }

    QPointer<ConvoItem> currentItem() const override { return m_current; }
    // The open conversation's values again from its list item; the list,
    // the item and the front controller call it when they changed.
    void refreshConvoProperties() override;
    void deactivateAllConvos() override;
    void clearConvoProperties();
    // The security level and the notice bar from the open conversation.
    void refreshGuard();

    bool displayLanding() const { return m_displayLanding; }
    QString vgroupID() const;
    void setVgroupID(const QString &vgroupId) { activateConvo(vgroupId, true); }
    int convoTTL() const { return m_convoTTL; }
    int convoBOR() const { return m_convoBOR; }
    QString convoTitle() const { return m_convoTitle; }
    QString convoPurpose() const { return m_convoPurpose; }
    QVariant convoModerators() const { return m_convoModerators; }
    QVariant convoUsers() const { return m_convoUsers; }
    bool isModerator() const { return m_isModerator; }
    bool isSecureRoom() const { return m_isSecureRoom; }
    bool isGroupConvo() const { return m_isGroupConvo; }
    bool isConvoOneToOne() const { return m_isConvoOneToOne; }
    QString convoState() const { return m_convoState; }
    bool userActivity() const { return true; }
    int unreadMessages() const { return m_unreadMessages; }
    int unreadMentionCnt() const { return m_unreadMentionCnt; }
    bool convoNotifyMe() const { return m_convoNotifyMe; }
    QStringList convoNotifyList() const;
    int outOfNetworkUsersCount() const { return m_outOfNetworkUsersCount; }
    bool convoMeetingInProgress() const { return m_convoMeetingInProgress; }
    bool mainWindowActive() const { return m_mainWindowActive; }
    void setMainWindowActive(bool active);
    bool guardCheck() const { return m_guardCheck; }
    void setGuardCheck(bool check);
    bool guardWarning() const { return m_guardWarning; }
    bool hasBotModerator() const { return false; }
    bool botModeratorAck() const { return m_botModeratorAck; }
    void setBotModeratorAck(bool ack);
    int guardLevelId() const { return m_guardLevelId; }
    int guardLevel() const { return m_guardLevel; }
    QString guardLabel() const { return m_guardLabel; }
    QString guardTextColor() const { return m_guardTextColor; }
    QString guardBgColor() const { return m_guardBgColor; }
    // The kind of the conversation opened last; kept after it closed.
    CONVO_TYPE convoType() const { return m_convoType; }

    // Set when a session has finished signing in, cleared at logout.
    bool loggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }

    // The open conversation's name as a person reads it: the room's name,
    // the group's members, the peer's first and last name.
    Q_INVOKABLE QString getCurrentConvoName() const;
    // The call running in the open conversation (its id, key, addresses,
    // starter, participants ...); empty without one.
    Q_INVOKABLE QVariantMap activeCallInfo() const;
    Q_INVOKABLE void updateCallStatus(const QString &vgroupId) { Q_UNUSED(vgroupId) }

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
    // True when that conversation is open afterwards. An id no list row
    // has leaves the open conversation for the landing page and is kept
    // until its row is added (or another activation comes first). With
    // checkIfCurrent false the open conversation is activated again, so
    // that the entry shows a draft that was just replaced.
    bool activateConvo(const QString &vgroupId, bool checkIfCurrent = true);
    void activateLandingPage();
    // Read marks of the open conversation, called by the message list: all
    // read when the list is at its end or its newest unread row is seen;
    // otherwise the newest unread rows not yet seen wait, flagged pending,
    // until they scroll into view. Nothing while the window is inactive.
    void markReadInConvo(bool checkBookmark, bool atEnd);
    void markCurrentConversationReadLocally();
    // A locked bubble of the open conversation was clicked: read up to it.
    void messageUnlock(const QString &vgroupId, int timestamp, int usecs);
    // The network's levels changed: the open conversation's level again.
    void slotGuardConfigChanged();
    // A list row was added: the conversation waiting for it opens.
    void recheckActivateConvo(QPointer<ConvoItem> item);

signals:
    void landingChanged();
    void anyConvoActivated();
    void draftCleared();
    void draftReplyToMsgIdChanged();
    void draftEditToMsgIdChanged();
    void convoTTLChanged();
    void convoBORChanged();
    void convoTitleChanged();
    void convoPurposeChanged();
    void convoModeratorsChanged();
    void convoUsersChanged();
    void convoIsMasterChanged();
    void isSecureRoomChanged();
    void isConvoRoomChanged();
    void isConvoOneToOneChanged();
    void convoStateChanged();
    void userActivityChanged();
    void unreadMessagesChanged();
    void unreadMentionCntChanged();
    void convoNotifyMeChanged();
    // Members of the opened conversation whose user ID mixes scripts.
    void convoDetectSuspectUsers(QList<ZemvoCore::ZemvoUser *> users);
    void outOfNetworkUsersCountChanged();
    void convoMeetingInProgressChanged();
    // Emitted by the front controller for a conversation created here with
    // a single moderator.
    void showSingleModeratorWarning();
    void mainWindowActiveChanged();
    void guardCheckChanged();
    void guardWarningChanged();
    void guardLevelIdChanged();
    void guardLevelChanged();
    void guardLabelChanged();
    void guardTextColorChanged();
    void guardBgColorChanged();
    void hasBotModeratorChanged();
    void botModeratorAckChanged();

private:
    struct DraftTargets
    {
        QString replyToMsgId;
        QString editToMsgId;
    };

    // Each sets the member and emits the signal when the value differs.
    template <typename T> void assign(T &member, const T &value, void (ActiveConvoController::*changed)());

    void openItem(ConvoItem *item, CONVO_TYPE type);
    void leaveCurrent(ConvoItem *next);
    void reportSuspectMembers(ConvoItem *item);
    void refreshCallOf(ConvoItem *item);
    void triggerFirstViewCoachMark();
    void restoreDraft(const QString &vgroupId);
    void onDocumentChanged();
    void onSaveDraftChanged();
    void setDraftTarget(QString DraftTargets::*target, QString DraftTargets::*other, const QString &msgId);
    void emitTargetChanged(QString DraftTargets::*target);
    int findRow(int role, const QString &text) const;

    QPointer<ConvoItem> m_current;
    QPointer<ConvoModelMgr> m_manager;
    CONVO_TYPE m_convoType = SECURE_ROOM;
    bool m_loggedIn = false;
    bool m_displayLanding = false;
    QMap<QString, DString> m_drafts;
    QMap<QString, DraftTargets> m_draftTargets;
    int m_convoTTL = 0;
    int m_convoBOR = 0;
    QString m_convoTitle;
    QString m_convoPurpose;
    QVariant m_convoModerators;
    QVariant m_convoUsers;
    bool m_isModerator = false;
    bool m_isSecureRoom = false;
    bool m_isGroupConvo = false;
    bool m_isConvoOneToOne = false;
    bool m_convoMeetingInProgress = false;
    QString m_convoState;
    bool m_guardCheck = false;
    bool m_guardWarning = false;
    int m_guardLevelId = 0;
    int m_guardLevel = 0;
    QString m_guardLabel;
    QString m_guardTextColor;
    QString m_guardBgColor;
    bool m_botModeratorAck = false;
    int m_unreadMessages = 0;
    int m_unreadMentionCnt = 0;
    bool m_convoNotifyMe = false;
    QPointer<QTextDocument> m_textDocument;
    bool m_activating = false;
    int m_outOfNetworkUsersCount = 0;
    CoachMarkMgr *m_coachMarkMgr;
    QString m_pendingVGroupId;
    QPointer<Settings> m_settings;
    bool m_mainWindowActive = true;
    ConvoNotifyMsg *m_notifyMsg;
    QPointer<EmojiFormatter> m_emojiFormatter;
    QPointer<ZemvoUserStatusRefreshMgr> m_userStatus;
    QPointer<ZemvoCore::ZemvoAudioVideoControlMgr> m_calls;
    QPointer<DashboardData> m_dashboard;
    ConvoGuardLevels *m_guard = nullptr;
};
