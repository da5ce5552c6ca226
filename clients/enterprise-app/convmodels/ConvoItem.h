#pragma once

#include "ConvoGuardLevels.h"
#include "MessageBookMark.h"
#include "MessageModelOwner.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class ConvoModel;
class MessageItem;
class MessageModel;
class Settings;
namespace ZemvoCore {
class ZemvoConvo;
class ZemvoMessage;
}

// One row of the conversation list: a conversation with the values the
// list shows (title, creator line, members, flags, preview of the last
// message or call, section), or, without a conversation, a section row (a
// heading, the unread separator or the rooms footer). A conversation's
// item owns its message list model and its unread bookmark. There is one
// item per conversation in the process (ConvoModel::convoItemMap).
//
// The item does not watch its conversation: the list model calls
// updateFromConvo when the conversation list reports a change.
// GUI thread only.
class ConvoItem : public QObject, public MessageModelOwner
{
    Q_OBJECT
public:
    enum CallPreviewStatus { None = 0, Active = 1, Ended = 2, Missed = 3 };
    Q_ENUM(CallPreviewStatus)
    enum ConvoLife { Creating = 0, Exists = 1 };
    Q_ENUM(ConvoLife)
    enum ConvoView { Member = 0, Moderator = 1 };
    Q_ENUM(ConvoView)
    enum ConvoType { NotSet = 0, OneToOne = 1, Group = 2, Room = 3 };
    Q_ENUM(ConvoType)
    enum ConvoSectionType {
        NoSection = 0, OngoingCallHeading = 10, OngoingCallItem = 11, OngoingCallSeparator = 12,
        UnreadHeading = 13, UnreadItem = 14, UnreadSeparator = 15, PinnedHeading = 16, PinnedItem = 17,
        RoomHeading = 18, RoomItem = 19, RoomFooter = 20, DMHeading = 21, DMItem = 22, DMFooter = 23,
        DMBotHeading = 24, DMBotItem = 25, DMBotFooter = 26,
    };
    Q_ENUM(ConvoSectionType)

    // Sort times at or before this (microseconds, 1990) are no preview time.
    static constexpr qint64 previewTimeFloor = 631155661000000LL;

    // A null conversation makes a section row.
    ConvoItem(ZemvoCore::ZemvoConvo *convo, ConvoModel *convoModel);
    ~ConvoItem() override;

    // Recomputes every shown value from the conversation; isCurrent: the
    // item is on screen in an active window (it then stays out of the
    // unread section). False without a conversation or without a title.
    bool updateFromConvo(bool isCurrent);
    void refreshPreview(bool notify);
    QString sortKey() const;
    // The name key: "1_" (one-to-one) or "2_", then the lower-case title.
    QString nameKey() const;
    QVariantMap callInfo() const;
    // The security level's texts, or the fallbacks without a level.
    QString guardLabel() const;
    QString guardTextColor() const;
    QString guardBgColor() const;
    bool hasBotModerator() const;
    uint unreadCount() const;

    // ---- read state ----
    void markAllRead(bool force);
    void markReadUpTo(qint64 microseconds);
    void updateLastVisibleUnreadIndex(bool unreadBookmark, bool atEnd) override;
    void onDeactivated();
    void updateUnreadState(bool removed, const QString &msgId);
    void setUnreadBookmark(qint64 lastRead);
    void trackMention(MessageItem *item, bool isRead) override;
    void gotoBookmark();
    void gotoNextUnreadMention() override;

    // Clears the published message model, detaches and releases the
    // message model, then the item (deferred deletes).
    void dispose();

    // ---- functions that need no item ----
    static void dmTitleAndUser(ZemvoCore::ZemvoConvo *convo, QString &title, QString &user);
    static QString groupTitle(ZemvoCore::ZemvoConvo *convo);
    static QString senderPrefix(ZemvoCore::ZemvoMessage *message, bool colon);
    static QString durationText(int seconds);

    // ---- MessageModelOwner ----
    ZemvoCore::ZemvoConvo *ownerConvo() const override { return convo; }
    bool isCurrentConvo() const override;
    bool isSecureRoomList() const override;
    QString roomName() const override { return title; }
    QString roomPurpose() const override { return description; }
    QString roomCreator() const override { return creatorText; }
    void refreshPreview() override { refreshPreview(true); }
    void updateUnreadState(const QString &removedMsgId) override
    {
        updateUnreadState(!removedMsgId.isEmpty(), removedMsgId);
    }
    bool unreadBookmarkShown() const override { return bookmark.shown; }

    // ---- meta-object ----
    Q_INVOKABLE ConvoType getConvoType() const;
    Q_INVOKABLE QString vgroupID() const { return vgroupId; }
    Q_INVOKABLE QString getTitle() const { return title; }
    Q_INVOKABLE bool convoActive() const { return isCurrentConvo(); }

    ZemvoCore::ZemvoConvo *getConvo() const { return convo; }
    MessageModel *getMessageModel() const { return messageModel; }
    ConvoModel *getConvoModel() const;

    // The values the list shows (read by ConvoModel's roles).
    bool isRoom = false, isGroup = false, isDM = false, isBot = false;
    qint64 timestamp = 0;
    qint64 lastReadSeen = -1;
    QString title, creatorText, description;
    bool isModerator = false;
    QVariant convoUsers, convoModerators;
    int ttl = 0;
    int bor = 0;
    bool isStateSynced = false;
    bool notifyMe = false;
    int outOfNetworkMembers = 0;
    int convoUsersCount = 0;
    QString dmUser;
    QVariant previewMsg;
    QString previewCallingMsg, previewCallingSubMsg, previewCallId;
    QDateTime previewTime;
    QString previewUser, previewMsgId;
    int previewMsgLastUpdated = 0;
    int previewCallingState = None;
    bool previewRead = false;
    QPointer<MessageItem> previewItem;
    bool pinned = false;
    ConvoSecurityLevel guardLevel; // copied from the guard at each update
    bool guardCheck = false;
    // Placement in the list model (ConvoModelSections.cpp).
    int sectionType = NoSection;
    int forcedPosition = 0; // 0 none, 1 top of its section, 2 being given up
    bool hidden = false;
    MessageBookMark bookmark;

signals:
    void gotoMsgId(QString msgId, QString vgroupId);
    void moderatorsChanged();
    void ttlChanged();
    void borChanged();
    void titleChanged();
    void descriptionChanged();

public slots:
    void messageUnlocked(QPointer<MessageItem> &msg);

private:
    Settings *settings() const;
    bool autoUnlock() const;
    void updateMembers();
    bool updateTitle();
    void updateCreatorText();
    void updateGuardLevel();
    int computeSection(bool isCurrent) const;
    bool contentPreview(MessageItem *item, ZemvoCore::ZemvoMessage *message, QString &text, bool &withSpans) const;
    bool callPreview(MessageItem *item, ZemvoCore::ZemvoMessage *message, QString &line);
    void clearPreview();
    void refreshConvoRow();
    void refreshController();

    ZemvoCore::ZemvoConvo *convo = nullptr;
    MessageModel *messageModel = nullptr;
    QPointer<ConvoModel> convoModel; // may go before the item
    QString vgroupId;
};

Q_DECLARE_METATYPE(ConvoItem::ConvoSectionType)
