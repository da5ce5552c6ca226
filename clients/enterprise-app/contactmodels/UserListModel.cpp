/*
 * Keeps a flat list of UserItem rows and answers views from it: data() checks the index,
 * userValue() computes the value for the role, and the model caches nothing between two reads. The
 * model owns its rows. Here a row enters through appendItem() and leaves through removeItemAt(),
 * removeAll() or clearSearchResults(); these wrap the change in the matching begin and end calls,
 * release removed rows with deleteLater() and report a changed count afterwards. Flags such as the
 * selection change in place and are announced by the row's itemChanged signal, and by dataChanged
 * as well where rowChanged() is used.
 */
#include "UserListModel.h"

#include "DirSearchEntry.h"
#include "ZemvoConvo.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QQmlEngine>
#include <QSet>

using ZemvoCore::ZemvoUser;

UserListModel::UserListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

UserListModel::~UserListModel()
{
    // The model gives its rows no parent, so nothing else would release them when the list goes
    // away.
    removeAll();
}

int UserListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a view asks for children of a row; a flat list must answer 0 there.
    return parent.isValid() ? 0 : int(items.size());
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= items.size())
        return QVariant();
    return userValue(*items.at(index.row()), role);
}

QVariant UserListModel::userValue(const UserItem &item, int role) const
{
    switch (role) {
    case firstNameRole: return item.firstName();
    case middleNameRole: return item.middleName();
    case lastNameRole: return item.lastName();
    case fullNameRole: return item.fullName();
    case userNameRole: return item.userName;
    case displayNameRole: return item.displayName();
    case customNameRole: return item.customName();
    case securityLevelIdRole: return item.securityLevelId();
    case hashKeyRole: return item.hashKey();
    // This value and the section below depend on model state as well as on the row, so they can
    // differ between two reads of an unchanged row.
    case sortKeyRole: return item.sortKey(searchText, m_selfUserFirst);
    case sectionRole: return item.section(m_selfUserFirst);
    case serverContactSectionRole: return item.isServerContactRow() ? tr("Directory") : tr("Contacts");
    case currentRoomParticipantRole: return item.participantOfCurrentRoom;
    case currentRoomMasterRole: return item.moderatorOfCurrentRoom;
    // Uses the address that does not load the picture, so scrolling through many rows stays cheap.
    // It is new on every read, so an image view reloads after each dataChanged.
    case profilePicRole: return item.profilePicUrl();
    case verifiedRole: return item.verified();
    case inNetworkRole: return item.inNetwork();
    case isFavoriteRole: return item.isFavorite();
    case isBlockedRole: return item.isBlocked();
    case isRecentRole: return item.isRecent();
    case isNewRole: return item.isNew();
    case isSearchResultRole: return item.isSearchResult;
    case isServerContactRole: return item.isServerContactRow();
    case timeLastMsgRecvRole: return qint64(item.timeLastMsgRecv());
    case timeIdle: return qint64(item.timeIdle());
    case isBotRole: return item.isBot();
    case locationShareActive: return item.locationShareActive();
    case locationShareLatitude: return item.locationShareLatitude();
    case locationShareLongitude: return item.locationShareLongitude();
    case locationShareExpiration: return item.locationShareExpiration();
    case locationShareEditTime: return item.locationShareEditTime();
    case locationShareMsgID: return item.locationShareMsgID();
    case mentionName: return item.mentionName();
    case firstNonBotRole: return item.isFirstNonBot;
    case isInactiveRole: return item.isInactive();
    case errorStatusRole: return item.errorStatus;
    case SelectedRole: return item.selected;
    // Standard roles such as Qt::DisplayRole end here too, so a view that relies on them shows
    // nothing.
    default: return QVariant();
    }
}

bool UserListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= items.size())
        return false;
    // The passed value is not looked at: the indexed row becomes the only one with the flag. If
    // row 2 has it and the call names row 5, rows 2 and 5 change and are announced, and the other
    // rows are skipped.
    if (role == firstNonBotRole) {
        for (int row = 0; row < items.size(); ++row) {
            UserItem *item = items.at(row);
            const bool first = row == index.row();
            if (item->isFirstNonBot == first)
                continue;
            item->isFirstNonBot = first;
            rowChanged(row);
        }
        return true;
    }
    if (role == SelectedRole) {
        items.at(index.row())->selected = value.toBool();
        rowChanged(index.row());
        return true;
    }
    return false;
}

QHash<int, QByteArray> UserListModel::roleNames() const
{
    // QML delegates bind to these strings, so renaming one breaks them at run time and not at
    // compile time. Some differ from the enum name, for instance currentRoomMasterRole is
    // "isRoomMaster".
    return {
        {firstNameRole, "firstName"},
        {middleNameRole, "middleName"},
        {lastNameRole, "lastName"},
        {fullNameRole, "fullName"},
        {userNameRole, "userName"},
        {displayNameRole, "displayName"},
        {customNameRole, "customName"},
        {securityLevelIdRole, "securityLevelId"},
        {hashKeyRole, "hashKey"},
        {sortKeyRole, "sortKey"},
        {sectionRole, "section"},
        {serverContactSectionRole, "serverContactSection"},
        {currentRoomParticipantRole, "isRoomParticipant"},
        {currentRoomMasterRole, "isRoomMaster"},
        {profilePicRole, "profilePic"},
        {verifiedRole, "verified"},
        {inNetworkRole, "inNetwork"},
        {isFavoriteRole, "isFavorite"},
        {isBlockedRole, "isBlocked"},
        {isRecentRole, "isRecent"},
        {isNewRole, "isNew"},
        {isSearchResultRole, "isSearchResult"},
        {isServerContactRole, "isServerContact"},
        {timeLastMsgRecvRole, "timeLastMsgRecv"},
        {timeIdle, "timeIdle"},
        {isBotRole, "isBot"},
        {locationShareActive, "locationShareActive"},
        {locationShareLatitude, "locationShareLatitude"},
        {locationShareLongitude, "locationShareLongitude"},
        {locationShareExpiration, "locationShareExpiration"},
        {locationShareEditTime, "locationShareEditTime"},
        {locationShareMsgID, "locationShareMsgID"},
        {mentionName, "mentionName"},
        {firstNonBotRole, "firstNonBot"},
        {isInactiveRole, "isInactive"},
        {errorStatusRole, "errorStatus"},
        {SelectedRole, "selected"},
    };
}

void UserListModel::setSelfUserFirst(bool on)
{
    if (on == m_selfUserFirst)
        return;
    m_selfUserFirst = on;
    emit selfUserFirstChanged();
}

void UserListModel::rowChanged(int row)
{
    // Two audiences: itemChanged reaches bindings on the row object, dataChanged reaches views
    // that read through roles. Without a role list dataChanged stands for all roles. The row must
    // exist, as it is not checked here.
    emit items.at(row)->itemChanged();
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

bool UserListModel::setDataForUser(QString hashKey, QVariant value, int role)
{
    // Only the selection can be set by hash key; another role or an invalid value is refused with
    // false.
    if (!value.isValid() || role != SelectedRole)
        return false;
    // Searches from the end and stops at the first hit, so if two rows share a hash key only the
    // lower one in the list changes.
    for (int row = int(items.size()) - 1; row >= 0; --row) {
        if (items.at(row)->hashKey() == hashKey) {
            items.at(row)->selected = value.toBool();
            rowChanged(row);
            return true;
        }
    }
    return false;
}

void UserListModel::clearTemporaryData()
{
    // Resets the flags that belong to one use of the list, such as picking people for a room.
    // Search marks are left alone; clearSearchResults() handles those.
    for (UserItem *item : qAsConst(items)) {
        item->selected = false;
        emit item->itemChanged();
        item->moderatorOfCurrentRoom = false;
        emit item->itemChanged();
        item->participantOfCurrentRoom = false;
        emit item->itemChanged();
        item->isFirstNonBot = false;
        emit item->itemChanged();
    }
}

void UserListModel::selectParticipants(QString vgroupID)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vgroupID);
    if (!convo)
        return;
    // Collecting the hashes once makes the test for each row a set look-up instead of a walk
    // through all members.
    QSet<QString> hashes;
    for (ZemvoUser *member : convo->membership().memberSnapshot()) {
        if (member)
            hashes.insert(member->getServerIDHash());
    }
    for (UserItem *item : qAsConst(items)) {
        // Only adds to the selection: rows that are not members keep the state they had. Call
        // clearTemporaryData() first for a fresh selection.
        if (hashes.contains(item->hashKey())) {
            item->selected = true;
            emit item->itemChanged();
        }
    }
}

void UserListModel::selectCallParticipants(QStringList participants)
{
    for (UserItem *item : qAsConst(items)) {
        if (participants.contains(item->hashKey())) {
            item->selected = true;
            emit item->itemChanged();
        }
    }
}

QObject *UserListModel::findItem(QString username)
{
    // Trimming serves only this blank test; the look-up below uses the text as given, so
    // surrounding spaces prevent a match.
    if (username.trimmed().isEmpty())
        return nullptr;
    int row = -1;
    UserItem *item = findItemRow(username, row);
    // An object without a parent that an invokable method returns would otherwise belong to the
    // QML engine, whose garbage collector could delete it while items still points to it.
    if (item)
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

QString UserListModel::getDisplayNameFromUserId(QString userId)
{
    ZemvoUser *user = userForUserName(userId);
    // Both an unknown name and a row without a user, such as a server contact, give an empty text.
    return user ? user->getDisplayName(true) : QString("");
}

bool UserListModel::allContactsBlocked() const
{
    int unblocked = 0;
    for (const UserItem *item : items) {
        if (!item->user || !item->user->isBlocked)
            ++unblocked;
    }
    // One unblocked row is tolerated: with 5 rows and 4 blocked the count is 1 and the answer
    // true, with 3 blocked it is 2 and the answer false. Rows without a user count as unblocked,
    // and an empty list gives true.
    return unblocked <= 1;
}

void UserListModel::appendItem(UserItem *item)
{
    if (item->user && item->user->getUserID().isEmpty()) {
        qCritical("USER LIST MODEL: error, trying to add user with no userID");
        // The model has taken the item over even when it refuses it, so the caller must not use or
        // delete it after this call.
        item->deleteLater();
        return;
    }
    const int at = int(items.size());
    beginInsertRows(QModelIndex(), at, at);
    items.append(item);
    endInsertRows();
    emit signalCountChanged();
}

UserItem *UserListModel::findItemRow(const QString &text, int &row) const
{
    for (int at = 0; at < items.size(); ++at) {
        // Exact, case-sensitive comparison; the first match wins.
        if (items.at(at)->userName == text) {
            row = at;
            return items.at(at);
        }
    }
    row = -1;
    return nullptr;
}

void UserListModel::removeItemAt(int row)
{
    if (row < 0 || row >= items.size() || !items.at(row))
        return;
    if (!items.at(row)->isServerContactRow())
        qInfo("USER LIST MODEL: removing user directory entry %d", row);
    beginRemoveRows(QModelIndex(), row, row);
    UserItem *item = items.takeAt(row);
    endRemoveRows();
    // Released only after the views were told the row is gone, and deferred to the event loop, so
    // code still handling this item on the call stack can finish.
    item->deleteLater();
    emit signalCountChanged();
}

ZemvoUser *UserListModel::userForUserName(const QString &text) const
{
    int row = -1;
    const UserItem *item = findItemRow(text, row);
    return item ? item->user : nullptr;
}

void UserListModel::removeAll()
{
    // Without rows the range below would run from 0 to -1, which beginRemoveRows() does not
    // accept.
    if (items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(items.size()) - 1);
    for (UserItem *item : qAsConst(items))
        item->deleteLater();
    items.clear();
    endRemoveRows();
    emit signalCountChanged();
}

void UserListModel::clearSearchMark(UserItem *item)
{
    item->isSearchResult = false;
    emit item->itemChanged();
    // Back to the values a new UserItem starts with.
    item->searchRank = -1;
    item->searchHit = 0;
}

// One reset for the whole batch: a view sees the rows of the last search go
// and the marks of the others clear at once.
void UserListModel::clearSearchResults()
{
    beginResetModel();
    const int before = int(items.size());
    for (int row = 0; row < items.size();) {
        UserItem *item = items.at(row);
        // A directory row goes without advancing the counter, since the next row moves into its
        // place. With user, directory, user, the row at 1 is removed and the third one is then
        // examined at 1.
        if (item->isServerContactRow()) {
            items.removeAt(row);
            item->deleteLater();
            continue;
        }
        if (item->isSearchResult)
            clearSearchMark(item);
        ++row;
    }
    endResetModel();
    if (before != items.size())
        emit signalCountChanged();
}
