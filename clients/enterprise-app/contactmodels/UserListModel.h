/*
 * Declares the base that lists of people build on. Views and QML use the public side: roles, two
 * properties and invokable look-ups. Subclasses work through the protected side, which changes
 * rows and sends the notifications that go with it, so they need not repeat that work.
 */
#pragma once

#include "UserItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace ZemvoCore {
class ZemvoUser;
}

// The list model behind every list of people: one UserItem per row, its
// values computed from the row when a view asks. Subclasses fill and keep
// the rows; the roles, the selection and the look-ups are shared.
class UserListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY signalCountChanged)
    Q_PROPERTY(bool selfUserFirst READ selfUserFirst WRITE setSelfUserFirst NOTIFY selfUserFirstChanged)
public:
    // A new role needs an entry here, a case in userValue() and a name in roleNames(). Numbers
    // follow the order, starting at 257, so an entry put in the middle shifts those after it.
    enum ItemRoles {
        firstNameRole = Qt::UserRole + 1,
        middleNameRole,
        lastNameRole,
        fullNameRole,
        userNameRole,
        displayNameRole,
        customNameRole,
        securityLevelIdRole,
        hashKeyRole,
        sortKeyRole,
        sectionRole,
        serverContactSectionRole,
        currentRoomParticipantRole,
        currentRoomMasterRole,
        profilePicRole,
        verifiedRole,
        inNetworkRole,
        isFavoriteRole,
        isBlockedRole,
        isRecentRole,
        isNewRole,
        isSearchResultRole,
        isServerContactRole,
        timeLastMsgRecvRole,
        timeIdle,
        isBotRole,
        locationShareActive,
        locationShareLatitude,
        locationShareLongitude,
        locationShareExpiration,
        locationShareEditTime,
        locationShareMsgID,
        mentionName,
        firstNonBotRole,
        isInactiveRole,
        errorStatusRole,
        SelectedRole,
    };
    Q_ENUM(ItemRoles)

    explicit UserListModel(QObject *parent = nullptr);
    ~UserListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(items.size()); }
    bool selfUserFirst() const { return m_selfUserFirst; }
    void setSelfUserFirst(bool on);

    Q_INVOKABLE bool setDataForUser(QString hashKey, QVariant value, int role);
    Q_INVOKABLE void clearTemporaryData();
    Q_INVOKABLE void selectParticipants(QString vgroupID);
    Q_INVOKABLE void selectCallParticipants(QStringList participants);
    // Typed as QObject so that QML can read the UserItem's properties; null if no row has that
    // name. The model keeps ownership, so the pointer lasts only as long as the row.
    Q_INVOKABLE QObject *findItem(QString username);
    Q_INVOKABLE QString getDisplayNameFromUserId(QString userId);
    Q_INVOKABLE bool allContactsBlocked() const;

    // Drops the rows of the last directory search; other rows lose their
    // search marks.
    void clearSearchResults();

signals:
    // Sent after the rows have changed, so a handler that reads count() gets the new number.
    void signalCountChanged();
    void selfUserFirstChanged();

public slots:
    void removeAll();

protected:
    // Takes ownership of the item, including one it refuses.
    void appendItem(UserItem *item);
    // Sets row to the position found, or to -1 together with a null result.
    UserItem *findItemRow(const QString &text, int &row) const;
    void removeItemAt(int row);
    ZemvoCore::ZemvoUser *userForUserName(const QString &text) const;
    void rowChanged(int row);

    // Owned by the model; the position in the list is the row number. Add or remove only between
    // the model's begin and end calls, or views lose track of their rows.
    QList<UserItem *> items;
    // Goes into each row's sort key; this class only reads it.
    QString searchText;

private:
    QVariant userValue(const UserItem &item, int role) const;
    void clearSearchMark(UserItem *item);

    bool m_selfUserFirst = false;
};
