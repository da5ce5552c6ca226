#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class ZemvoDBObject;
class ZemvoNotifyList;
class ZemvoUserStatusRefreshMgr;
class UnverifiedUsersHelperModelItem;
class ZemvoNotNowVerificationContext;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoKeyVerificationMgr;
class ZemvoUser;
}

// The members of the open conversation on whom the user has an action to
// take: members whose key is not verified and members who became inactive.
// It drives the conversation's manage-users strip. GUI thread only; the
// user list's changes arrive queued.
class UnverifiedUsersHelper : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int unverifiedUserCount READ unverifiedUserCount NOTIFY unverifiedUserCountChanged)
    Q_PROPERTY(int actionCount READ actionCount WRITE setActionCount NOTIFY actionCountChanged)
    Q_PROPERTY(bool roomModerator READ roomModerator NOTIFY roomModeratorChanged)
    Q_PROPERTY(bool canTakeAction READ canTakeAction NOTIFY canTakeActionChanged)
    Q_PROPERTY(ConvoType convoType READ convoType NOTIFY convoTypeChanged)
    Q_PROPERTY(QString vgroupId READ vgroupId NOTIFY vgroupIdChanged)
    Q_PROPERTY(QString fingerPrintQR READ fingerPrintQR NOTIFY fingerPrintQRChanged)
    Q_PROPERTY(QString fingerPrintHumanReadable READ fingerPrintHumanReadable NOTIFY fingerPrintHumanReadableChanged)
    Q_PROPERTY(QString fingerPrintUserId READ fingerPrintUserId NOTIFY fingerPrintUserIdChanged)
    Q_PROPERTY(QString fingerPrintUserDisplayName READ fingerPrintUserDisplayName
                   NOTIFY fingerPrintUserDisplayNameChanged)
    Q_PROPERTY(VerificationType fingerPrintUserVerification READ fingerPrintUserVerification
                   NOTIFY fingerPrintUserVerificationChanged)
public:
    enum ConvoType { OneOnOne = 0, Room = 1, Group = 2, None = 3 };
    Q_ENUM(ConvoType)
    enum ItemRoles { UserIdRole = Qt::UserRole + 200, UserHashRole, DisplayNameRole, ActionTypeRole, SortKeyRole };
    Q_ENUM(ItemRoles)
    enum VerificationType { Unverified = 0, Pending = 1, Verified = 2, Failed = -1 };
    Q_ENUM(VerificationType)
    enum ActionType { USER_INACTIVE = 0, USER_UNVERIFIED = 1 };
    Q_ENUM(ActionType)

    explicit UnverifiedUsersHelper(QObject *parent = nullptr);
    ~UnverifiedUsersHelper() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    int unverifiedUserCount() const;
    int actionCount() const { return m_actionCount; }
    void setActionCount(int count);
    bool roomModerator() const { return m_roomModerator; }
    bool canTakeAction() const { return m_canTakeAction; }
    ConvoType convoType() const { return m_convoType; }
    QString vgroupId() const;
    QString fingerPrintQR() const { return m_fingerPrintQR; }
    QString fingerPrintHumanReadable() const { return m_fingerPrintHumanReadable; }
    QString fingerPrintUserId() const { return m_fingerPrintUserId; }
    QString fingerPrintUserDisplayName() const { return m_fingerPrintUserDisplayName; }
    VerificationType fingerPrintUserVerification() const { return m_fingerPrintUserVerification; }

    Q_INVOKABLE QVariant getData(int row, int role) const;
    // The user confirmed the security code (or scanned it): the key of the
    // user named is marked verified on the user's devices, the user is
    // added again to the rooms that need its key, and its pending action
    // is done.
    Q_INVOKABLE void verifyUser(QString username);
    // The user trusts the user named without verifying (not now): the mark
    // goes to both sides' devices, and once it is out the user's pending
    // action is done. manuallyUnverified: a verified user is set back.
    Q_INVOKABLE void notnowUnverifiedUser(QString username, bool manuallyUnverified);
    Q_INVOKABLE void notnowUnverifiedUser(QString username) { notnowUnverifiedUser(username, false); }
    // Shows the security code and QR text of the user of that user ID hash
    // with the signed-in user, once the user's keys are refreshed; a hash
    // of no user clears them, an empty one changes nothing.
    Q_INVOKABLE void getFingerPrint(QString userHash);

    // Watches the application's user list (null: stops watching).
    void setUserList(ZemvoNotifyList *list);
    // Lists the members of the conversation with an action to take;
    // roomModerator: the user moderates the room (true for one-to-one and
    // group conversations).
    void setConvo(ZemvoCore::ZemvoConvo *convo, const QList<ZemvoCore::ZemvoUser *> &users, bool roomModerator);
    void clear();
    // Logout: empties the list and stops watching the user list.
    void shutdown();
    // The user status refresh manager (the runtime's unless set).
    void setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager);
    // The key verification manager (the runtime's unless set).
    void setKeyVerificationMgr(ZemvoCore::ZemvoKeyVerificationMgr *manager);

signals:
    void vgroupIdChanged();
    void convoTypeChanged();
    void unverifiedUserCountChanged();
    void countChanged();
    void fingerPrintQRChanged();
    void fingerPrintUserIdChanged();
    void fingerPrintUserDisplayNameChanged();
    void fingerPrintUserVerificationChanged();
    void fingerPrintHumanReadableChanged();
    void actionCountChanged();
    void roomModeratorChanged();
    void canTakeActionChanged();

public slots:
    void slotUserAdded(ZemvoDBObject *item);
    void slotUserDeleted(ZemvoDBObject *item);
    void slotUserChanged(ZemvoDBObject *item);
    // The member leaves every room the user moderates; a pending action
    // for it is done and the user is marked inactive.
    void slotUsersActionsRemove(QString userHashId, UnverifiedUsersHelper::ActionType type);
    // A verified member's pending action is done.
    void slotUsersActionsVerify(QString userHashId);

private:
    void addItem(ZemvoCore::ZemvoUser *user, ActionType type);
    void removeItem(ZemvoCore::ZemvoUser *user, ActionType type);
    bool listed(ZemvoCore::ZemvoUser *user, ActionType type) const;
    void releaseItems();
    void addPendingActions(ZemvoUserStatusRefreshMgr *manager);
    bool convoModerator() const;
    ZemvoUserStatusRefreshMgr *statusManager() const;
    ZemvoCore::ZemvoKeyVerificationMgr *keyVerificationManager() const;
    void clearFingerPrint();
    void showFingerPrint(ZemvoCore::ZemvoUser *user);
    void fingerPrintKeysRefreshed(ZemvoCore::ZemvoUser *user);
    void notNowCompleted(ZemvoNotNowVerificationContext *context, ZemvoCore::ZemvoUser *member,
                         ZemvoCore::ZemvoConvo *convo);
    ZemvoCore::ZemvoUser *userWithHash(const QString &userHash) const;
    ZemvoCore::ZemvoConvo *oneToOneWith(const QString &username, const char *refusal) const;

    QList<UnverifiedUsersHelperModelItem *> m_items;
    ZemvoCore::ZemvoConvo *m_convo = nullptr;
    ConvoType m_convoType = None;
    bool m_roomModerator = false;
    bool m_canTakeAction = false;
    QPointer<ZemvoNotifyList> m_userList;
    QList<QMetaObject::Connection> m_userListConnections;
    bool m_disabled = false;
    ZemvoCore::ZemvoUser *m_fingerPrintUser = nullptr;
    QString m_fingerPrintQR;
    QString m_fingerPrintHumanReadable;
    QString m_fingerPrintUserId;
    QString m_fingerPrintUserDisplayName;
    VerificationType m_fingerPrintUserVerification = Unverified;
    int m_actionCount = 0;
    QPointer<ZemvoUserStatusRefreshMgr> m_statusManager;
    bool m_statusManagerSet = false;
    QPointer<ZemvoCore::ZemvoKeyVerificationMgr> m_keyVerification;
    bool m_keyVerificationSet = false;
};
