#pragma once

#include "ConvoActivator.h"
#include "ConvoModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class ConvoGuardLevels;
class ConvoRoomStates;
class QQmlContext;
class Settings;
class SortedFilteredConvoModel;
class ZemvoConvoList;
namespace ZemvoCore {
class ZemvoConvo;
class ZemvoInbox;
}

// The owner of the conversation list models of the side bar: the combined
// list, the rooms and the direct messages, with a sorted and filtered view
// over each. It publishes them to QML, attaches the active ones to the
// conversation list when a session starts and detaches them when it ends,
// forwards their signals under one object, and exposes the section
// visibility of the combined list, the total unread count and the
// "attaching" flag that hides the list while it is rebuilt. Only the
// combined list is active in this edition.
//
// GUI thread only.
class ConvoModelMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ConvoModel::ConvoSectionVisibility pinnedSectionVisibility READ pinnedSectionVisibility WRITE
                   setPinnedSectionVisibility NOTIFY pinnedSectionVisibilityChanged)
    Q_PROPERTY(ConvoModel::ConvoSectionVisibility roomSectionVisibility READ roomSectionVisibility WRITE
                   setRoomSectionVisibility NOTIFY roomSectionVisibilityChanged)
    Q_PROPERTY(ConvoModel::ConvoSectionVisibility dmSectionVisibility READ dmSectionVisibility WRITE
                   setDmSectionVisibility NOTIFY dmSectionVisibilityChanged)
    Q_PROPERTY(ConvoModel::ConvoSectionVisibility dmBotSectionVisibility READ dmBotSectionVisibility WRITE
                   setDmBotSectionVisibility NOTIFY dmBotSectionVisibilityChanged)
    Q_PROPERTY(bool attaching READ isAttaching NOTIFY attachingChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
public:
    static constexpr int attachingEndDelayMs = 250;

    // `settings` may be null (the getters' defaults then hold).
    explicit ConvoModelMgr(Settings *settings, QObject *parent = nullptr);
    // The items of a session still attached go with the lists.
    ~ConvoModelMgr() override;

    void setRootContext(QQmlContext *context);
    void setRoomStates(ConvoRoomStates *states);
    void setGuardLevels(ConvoGuardLevels *guard);
    void setupModels(ConvoActivator *activator);
    void attachConvos(ZemvoConvoList *convoList);
    void detachConvos();
    void installCombinedListOptionHandler();
    void uninstallCombinedListOptionHandler();
    QPointer<ConvoItem> findByVGroupId(const QString &vgroupId) const;
    void setCurrentConvo(QPointer<ConvoItem> item);
    void selectCurrentInModels(QPointer<ConvoItem> item);
    QSet<ConvoItem *> searchConvos(const QString &query) const;
    QList<MessageModel *> allMessageModels() const;
    void setAttaching(bool value, bool delayed);

    ConvoModel *combinedConvoModel() const { return combinedModel; }
    ConvoModel *roomConvoModel() const { return roomModel; }
    ConvoModel *dmConvoModel() const { return dmModel; }
    SortedFilteredConvoModel *sortedUnread() const { return sortedUnreadModel; }

    ConvoModel::ConvoSectionVisibility pinnedSectionVisibility() const;
    ConvoModel::ConvoSectionVisibility roomSectionVisibility() const;
    ConvoModel::ConvoSectionVisibility dmSectionVisibility() const;
    ConvoModel::ConvoSectionVisibility dmBotSectionVisibility() const;
    void setPinnedSectionVisibility(ConvoModel::ConvoSectionVisibility v);
    void setRoomSectionVisibility(ConvoModel::ConvoSectionVisibility v);
    void setDmSectionVisibility(ConvoModel::ConvoSectionVisibility v);
    void setDmBotSectionVisibility(ConvoModel::ConvoSectionVisibility v);
    bool isAttaching() const { return attaching; }
    int unreadCount() const;

    Q_INVOKABLE ConvoItem *findByVGroupIdQML(QString vgroupId);
    Q_INVOKABLE void markAllMessagesRead();
    Q_INVOKABLE void setCombinedConvoList(bool combinedConvoList);

signals:
    void signalInboxActivity(ZemvoCore::ZemvoInbox *inbox);
    void signalConvoDeleted(ZemvoCore::ZemvoConvo *convo, bool isActiveConvo);
    void signalItemAdded(QPointer<ConvoItem> item);
    void gotoMsgId(QString msgId, QString vgroupId);
    void convoChanged(QPointer<ConvoItem> listItem);
    void pinnedSectionVisibilityChanged();
    void roomSectionVisibilityChanged();
    void dmSectionVisibilityChanged();
    void dmBotSectionVisibilityChanged();
    void unreadCountChanged();
    void attachingChanged();
    void newLocalConvoAdded(QString vgroupID);

public slots:
    void filterQuerySet(QString query);
    void setWindowActive(bool windowActive);

private:
    ConvoModel *createModel(int type, const char *name);
    SortedFilteredConvoModel *createView(ConvoModel *source, const char *name);
    void connectModel(ConvoModel *model);
    void alignRoomSection();
    void resort();
    void onDmConvoListChanged();
    void onAllowCombinedDashboardChanged();
    void rebuild();
    void setContextProperty(const char *name, QObject *value);
    void setVisibility(ConvoModel::ConvoSectionVisibility current, ConvoModel::ConvoSectionVisibility v,
                       void (ConvoModel::*setter)(ConvoModel::ConvoSectionVisibility),
                       void (ConvoModelMgr::*notify)());

    QPointer<QQmlContext> rootContext;
    ConvoModel *combinedModel = nullptr;
    ConvoModel *roomModel = nullptr;
    ConvoModel *dmModel = nullptr;
    QList<ConvoModel *> activeModels;
    QList<SortedFilteredConvoModel *> activeSortedModels;
    QPointer<ConvoActivator> convoActivator;
    SortedFilteredConvoModel *sortedSecureRoomModel = nullptr;
    SortedFilteredConvoModel *sortedOneToOneModel = nullptr;
    SortedFilteredConvoModel *sortedUnreadModel = nullptr;
    bool attaching = false;
    QPointer<Settings> settings;
    QPointer<Settings> m_givenSettings;
    ConvoRoomStates *m_roomStates = nullptr;
    ConvoGuardLevels *m_guard = nullptr;
    ZemvoConvoList *m_convoList = nullptr; // the list last attached
};
