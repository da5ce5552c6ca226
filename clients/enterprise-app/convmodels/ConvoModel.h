#pragma once

#include "ConvoActivator.h"
#include "ConvoItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

class ConvoGuardLevels;
class ConvoRoomStates;
class MessageModel;
class QQmlContext;
class Settings;
class ZemvoConvoList;
class ZemvoDBObject;
namespace ZemvoCore {
class ZemvoConvo;
class ZemvoInbox;
class ZemvoMessage;
}

// The conversation list of the main window: one row per conversation
// (a ConvoItem) and, in a combined model, the section rows (headings, the
// unread separator, the rooms footer), kept in the order of their sort
// keys. It follows the process-wide conversation list, whose signals may
// come from worker threads (automatic connections queue them here).
//
// Rows of collapsed sections stay in `items` but are hidden. While
// rowsSkipHidden is set only visible items are rows; otherwise (a search
// is running on the sorted view) every entry is. Every change of what is a
// row is announced with Qt's insert, remove, move or reset notifications,
// so views bound to the model stay consistent in both mappings.
//
// GUI thread only.
class ConvoModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int pinnedSectionCount READ pinnedSectionCount NOTIFY pinnedSectionCountChanged)
    Q_PROPERTY(uint unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(int roomSectionCount READ roomSectionCount NOTIFY roomSectionCountChanged)
    Q_PROPERTY(int dmSectionCount READ dmSectionCount NOTIFY dmSectionCountChanged)
    Q_PROPERTY(int dmBotSectionCount READ dmBotSectionCount NOTIFY dmBotSectionCountChanged)
public:
    enum SortType { SortTimestamp = 0, SortAlphabetic = 1 };
    Q_ENUM(SortType)
    enum ConvoSectionVisibility { All = 0, Some = 1, None = 2 };
    Q_ENUM(ConvoSectionVisibility)
    enum ModelType { NoModelType = 0, UnreadModelType = 1, RoomModelType = 2, DMModelType = 3 };
    Q_ENUM(ModelType)

    enum Roles {
        ConvoNameRole = Qt::UserRole + 1, ConvoCreatorRole, ConvoPurposeRole, ConvoUsersRole, DmUserRole,
        UnreadRole, UnusedRole263, IsRoomRole, IsGroupRole, IsDMRole, IsBotRole, VGroupIDRole, TimestampRole,
        IconRole, IsModeratorRole, ConvoModeratorsRole, OutOfNetworkMembersRole, ConvoTTLRole, IsStateSyncedRole,
        ConvoBORRole, CallActiveRole, SortKeyRole, NameKeyRole, PreviewMsgRole, PreviewCallingMsgRole,
        PreviewCallingSubMsgRole, PreviewCallIdRole, PreviewTimeRole, PreviewUserRole, PreviewMsgIdRole,
        PreviewMsgLastUpdatedRole, PreviewCallingStateRole, ConvoUsersCountRole, HeadingTypeRole, PinnedRole,
        UnreadMentionCntRole, GuardCheckRole, GuardWarningRole, GuardSecurityLevelRole, GuardSecurityLevelIdRole,
        GuardLabelRole, GuardTextColorRole, GuardBgColorRole,
    };
    Q_ENUM(Roles)

    static constexpr int defaultRoomLimit = 5;

    // The one item of each conversation, shared by all list models.
    static QMap<ZemvoCore::ZemvoConvo *, QPointer<ConvoItem>> convoItemMap;
    static bool showLastMessagePreview;
    // The message model published as "convoMessages".
    static QPointer<QObject> convoMessagesModel;

    // The int argument is not used. `settings` may be null (the defaults
    // of the settings getters then hold).
    ConvoModel(QObject *parent, int, ConvoActivator *activator, int modelType, Settings *settings = nullptr);
    ~ConvoModel() override;

    void setQmlContext(QQmlContext *context) { qmlContext = context; }
    void setRoomStates(ConvoRoomStates *states) { m_roomStates = states; }
    ConvoRoomStates *roomStates() const { return m_roomStates; }
    void setGuardLevels(ConvoGuardLevels *guard) { m_guard = guard; }
    ConvoGuardLevels *guardLevels() const { return m_guard; }
    Settings *settingsObject() const;
    ConvoActivator *activator() const { return m_activator; }
    SortType sortType() const { return m_sortType; }
    bool isWindowActive() const { return windowActive; }
    bool isCombined() const { return combined; }
    int modelState() const { return m_modelState; }

    void attachConvoList(ZemvoConvoList *list);
    void detachConvoList();
    static void deleteAllConvoItems();

    void setCurrentConvo(QPointer<ConvoItem> &item);
    void markAllMessagesRead();
    QSet<ConvoItem *> searchConvos(const QString &query) const;
    // Switches the row mapping (on: visible items only) and announces it
    // as a reset.
    void setVisibilityMapping(bool on);
    bool visibilityMapping() const { return rowsSkipHidden; }
    void setSortTypeByName(const QString &name);
    QPointer<ConvoItem> findByConvo(ZemvoCore::ZemvoConvo *convo) const;
    bool isCurrentItem(const QPointer<ConvoItem> &item) const;
    bool isRoomModel() const { return modelType == RoomModelType; }
    QPointer<ConvoItem> findByVGroupId(const QString &vgroupId) const;
    void itemDataChanged(QPointer<ConvoItem> &item);
    const QList<QPointer<ConvoItem>> &allItems() const { return items; }
    void publishMessageModel(QObject *model);

    // ---- sections and visibility (ConvoModelSections.cpp) ----
    void repositionItem(QPointer<ConvoItem> &item);
    void refreshSections();
    void cleanupForcedPositions();
    ConvoSectionVisibility pinnedSectionVisibility() const { return pinnedVisibility; }
    ConvoSectionVisibility roomSectionVisibility() const { return roomVisibility; }
    ConvoSectionVisibility dmSectionVisibility() const { return dmVisibility; }
    ConvoSectionVisibility dmBotSectionVisibility() const { return dmBotVisibility; }
    // Sets the stored rooms visibility without touching rows (the list
    // manager aligns it with the preference before attaching).
    void presetRoomVisibility(ConvoSectionVisibility v) { roomVisibility = v; }

    int count() const;
    int pinnedSectionCount() const { return m_pinnedSectionCount; }
    uint unreadCount() const { return m_unreadCount; }
    int roomSectionCount() const { return m_roomSectionCount; }
    int dmSectionCount() const { return m_dmSectionCount; }
    int dmBotSectionCount() const { return m_dmBotSectionCount; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool showMessages(QString vgroupid);
    Q_INVOKABLE QVariant get(int index);
    Q_INVOKABLE QString generateDuration(int callDuration);
    Q_INVOKABLE QString getNextConvoVGroupID(ModelType model, bool down);
    Q_INVOKABLE void setSortType(SortType type);
    Q_INVOKABLE ConvoItem *findByVGroupIdQML(QString vgroupId);
    Q_INVOKABLE bool isSelfUserConvoMod(QString vgroupid);
    Q_INVOKABLE int convoModCount(QString vgroupid);
    Q_INVOKABLE void ensureVisibilityOfConvo(QString vgroupId);

signals:
    void countChanged();
    void pinnedSectionCountChanged();
    void roomSectionCountChanged();
    void dmSectionCountChanged();
    void dmBotSectionCountChanged();
    void inboxActivity(ZemvoCore::ZemvoInbox *inbox);
    void messageActivity(ZemvoCore::ZemvoMessage *message);
    void currentConvoDataChanged(QPointer<ConvoItem> &item);
    void itemAdded(QPointer<ConvoItem> &item);
    void signalConvoDeleted(ZemvoCore::ZemvoConvo *convo, bool isActiveConvo);
    void unreadCountChanged();
    void locationShareChanged(double latitude, double longitude, QDateTime expiration, QDateTime editTime,
                              bool sendLocation, QString msgId);
    void gotoMsgId(QString msgId, QString vgroupId);
    void newLocalConvoAdded(QString vgroupID);
    void convoChanged(QPointer<ConvoItem> &listItem);

public slots:
    void slotConvoAdded(ZemvoDBObject *item);
    void slotConvoDeleted(ZemvoDBObject *item);
    void slotConvoChanged(ZemvoDBObject *item);
    void setWindowActive(bool active) { windowActive = active; }
    void setPinnedSectionVisibility(ConvoModel::ConvoSectionVisibility visibility);
    void setRoomSectionVisibility(ConvoModel::ConvoSectionVisibility visibility);
    void setDmSectionVisibility(ConvoModel::ConvoSectionVisibility visibility);
    void setDmBotSectionVisibility(ConvoModel::ConvoSectionVisibility visibility);

private:
    struct FoundPosition {
        int index = 0;
        int row = 0;
    };

    bool convoValidate(ZemvoCore::ZemvoConvo *convo) const;
    bool isTombstoned(ZemvoCore::ZemvoConvo *convo) const;
    void updateExistingItem(QPointer<ConvoItem> &item);
    void appendNewItem(ZemvoCore::ZemvoConvo *convo);
    // Takes the entry out (announcing its row) and marks the item hidden.
    QPointer<ConvoItem> takeItemAt(int index);
    int indexOfConvo(const ZemvoCore::ZemvoConvo *convo) const;
    void recomputeUnreadCount();
    bool currentAndActive(const QPointer<ConvoItem> &item) const;
    QPointer<ConvoItem> findItem(const std::function<bool(const ConvoItem *)> &match) const;
    void createSectionRows();
    ConvoItem *sectionRow(QPointer<ConvoItem> &slot, int type, const QString &title);
    void appendRow(ConvoItem *item);
    void relayMessageModel(MessageModel *messages);
    void sortItems();
    void applyCombinedSetting();

    // Row mapping.
    int indexToRow(int index) const;
    int rowToIndex(int row) const;
    bool isRow(const ConvoItem *item) const { return item && !item->hidden; }
    FoundPosition findInsertPosition(const ConvoItem *item) const;
    int indexOfItem(const ConvoItem *item) const;

    // Section helpers (ConvoModelSections.cpp).
    void showItem(ConvoItem *item);
    void hideItem(ConvoItem *item);
    void moveItem(int from, int to);
    QList<ConvoItem *> sectionItems(int type) const;
    void setFamilyVisibility(ConvoSectionVisibility &stored, ConvoSectionVisibility value, int itemType,
                             const char *refusal);
    void refreshHeading(QPointer<ConvoItem> &heading, bool wanted);
    void refreshRoomFooter();
    void keepRoomLimit();
    void storeSectionCount(int &stored, int value, void (ConvoModel::*signal)());

    int m_modelState = 0;
    QQmlContext *qmlContext = nullptr;
    QList<QPointer<ConvoItem>> items;
    ZemvoConvoList *convoList = nullptr;
    bool attaching = false;
    bool windowActive = false;
    QPointer<ConvoActivator> m_activator;
    bool combined = true;
    uint m_unreadCount = 0;
    int m_pinnedSectionCount = 0, m_roomSectionCount = 0, m_dmSectionCount = 0, m_dmBotSectionCount = 0;
    QPointer<Settings> m_settings;
    int roomLimit = defaultRoomLimit;
    bool rowsSkipHidden = false;
    bool dmSectionEnabled = true;
    bool botSectionEnabled = true;
    SortType m_sortType = SortTimestamp;
    int modelType = NoModelType;
    QPointer<ConvoItem> unreadHeading, unreadSeparator, pinnedHeading, roomHeading, roomFooter, dmHeading,
        dmFooter, botHeading, botFooter;
    ConvoSectionVisibility pinnedVisibility = All, roomVisibility = Some, dmVisibility = All, dmBotVisibility = All;
    ConvoRoomStates *m_roomStates = nullptr;
    ConvoGuardLevels *m_guard = nullptr;
};
