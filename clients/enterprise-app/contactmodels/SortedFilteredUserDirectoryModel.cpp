/*
 * Filters and sorts a list of people for a view. filterAcceptsRow takes the text match first, then
 * drops the signed-in user if asked, and lets typeAccepts decide with the directory type and the
 * member edit. The setters store a changed value and then have the proxy filter again, or sort as
 * well where the order may change. lessThan picks the sort value by directory type.
 */
#include "SortedFilteredUserDirectoryModel.h"

#include "ConvoMembersEditHelperModel.h"
#include "UserListModel.h"

SortedFilteredUserDirectoryModel::SortedFilteredUserDirectoryModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // count is simply rowCount, so each signal that can come with a different number of rows is
    // passed on as countChanged.
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SortedFilteredUserDirectoryModel::countChanged);
    // The proxy keeps the source order until sort is called; from here on lessThan decides.
    sort(0, Qt::AscendingOrder);
}

void SortedFilteredUserDirectoryModel::setDirType(int type)
{
    if (type == m_dirType)
        return;
    m_dirType = type;
    // Recents sort by last activity, every other type by sort key.
    invalidate();
    emit dirTypeChanged();
}

void SortedFilteredUserDirectoryModel::setFilterSelf(bool on)
{
    if (on == m_filterSelf)
        return;
    m_filterSelf = on;
    invalidateFilter();
    emit filterSelfChanged();
}

void SortedFilteredUserDirectoryModel::setUsername(const QString &name)
{
    if (name == m_username)
        return;
    m_username = name;
    invalidateFilter();
    emit usernameChanged();
}

void SortedFilteredUserDirectoryModel::setQuery(const QString &text)
{
    const QString lowered = text.toLower();
    // The lower-cased text is compared, so going from "ann" to "Ann" neither filters again nor
    // sends a signal.
    if (lowered == m_query)
        return;
    const bool existed = queryExists();
    m_query = lowered;
    emit queryChanged();
    // Sent only when the query turns from empty to filled or back: "a" to "an" changes the query
    // but not whether one exists.
    if (existed != queryExists())
        emit queryExistsChanged();
    invalidateFilter();
}

void SortedFilteredUserDirectoryModel::setMaxCount(int count)
{
    if (count == m_maxCount)
        return;
    m_maxCount = count;
    emit maxCountChanged();
    invalidate();
}

void SortedFilteredUserDirectoryModel::setConvoMembersHelperModel(ConvoMembersEditHelperModel *model)
{
    if (model == m_convoMembers)
        return;
    m_convoMembers = model;
    invalidateFilter();
    emit convoMembersHelperModelChanged();
}

QVariantMap SortedFilteredUserDirectoryModel::at(int row) const
{
    const QModelIndex at = index(row, 0);
    if (!sourceModel() || !at.isValid())
        return {};
    return {{QStringLiteral("hashKey"), at.data(UserListModel::hashKeyRole).toString().toLower()},
            {QStringLiteral("userName"), at.data(UserListModel::userNameRole).toString().toLower()},
            {QStringLiteral("isServerContact"), at.data(UserListModel::isServerContactRole).toBool()}};
}

bool SortedFilteredUserDirectoryModel::getFirstNonBot()
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, 0);
        if (!at.data(UserListModel::isBotRole).toBool()) {
            // The mark is written through the proxy into the source model, so the source must
            // accept firstNonBotRole.
            setData(at, true, UserListModel::firstNonBotRole);
            break;
        }
    }
    return false;
}

bool SortedFilteredUserDirectoryModel::textMatches(const QModelIndex &row) const
{
    const bool searchResult = row.data(UserListModel::isSearchResultRole).toBool();
    // Server contacts are never compared with the query here; they show only while marked as
    // search results.
    if (row.data(UserListModel::isServerContactRole).toBool())
        return searchResult;
    const QString userName = row.data(UserListModel::userNameRole).toString();
    const QString displayName = row.data(UserListModel::displayNameRole).toString();
    if (m_dirType == MENTIONS) {
        QString text = row.data(UserListModel::firstNameRole).toString() + row.data(UserListModel::lastNameRole).toString();
        if (text.isEmpty())
            text = displayName;
        // First and last name are joined without a space: "Ann" and "Lee" give "annlee", which the
        // query "annl" matches. An empty query is contained in any text, so it lets every local
        // person through.
        return text.toLower().contains(m_query) || searchResult;
    }
    // The application always runs as the organisation's client: a person
    // matches on display name and user name together.
    return (displayName + userName).toLower().contains(m_query) || searchResult;
}

// A row that failed the text or self test stays out whatever its type: each case can only narrow
// pass, never turn it back to true.
bool SortedFilteredUserDirectoryModel::typeAccepts(const QModelIndex &row, bool pass) const
{
    const bool blocked = row.data(UserListModel::isBlockedRole).toBool();
    const bool inactive = row.data(UserListModel::isInactiveRole).toBool();
    const QString hash = row.data(UserListModel::hashKeyRole).toString();
    switch (m_dirType) {
    case ALL:
        return pass && !blocked && !inactive;
    case FAVORITES:
        return pass && row.data(UserListModel::isFavoriteRole).toBool() && !blocked && !inactive;
    case RECENTS:
        // A new person is listed among the recents even without the recent mark.
        if (row.data(UserListModel::isNewRole).toBool())
            return pass && !blocked && !inactive;
        return pass && row.data(UserListModel::isRecentRole).toBool() && !blocked && !inactive;
    case BLOCKED:
        // Blocked people are wanted here, but inactive ones are still left out.
        return pass && blocked && !inactive;
    case NOT_IN_ROOM:
        if (blocked || inactive)
            return false;
        // People removed during this edit are hidden too, not only the current members.
        if (m_convoMembers && (m_convoMembers->contains(hash) || m_convoMembers->removedMembersContains(hash)))
            return false;
        return pass;
    case NOT_INVITED_TO_CALL:
        if (blocked || inactive)
            return false;
        // Only people added in this edit are hidden; unlike the case above, its other members stay
        // listed.
        if (m_convoMembers && m_convoMembers->addedMembersContains(hash))
            return false;
        return pass;
    default:
        // NOT_SET, MENTIONS and CONVO_MEMBERS end here, so blocked and inactive people remain in
        // those lists.
        return pass;
    }
}

bool SortedFilteredUserDirectoryModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    if (!row.isValid())
        return false;
    bool pass = textMatches(row);
    // The row's name is lower-cased but m_username is used as stored, so it has to be set in lower
    // case to match.
    if (m_filterSelf && row.data(UserListModel::userNameRole).toString().toLower() == m_username)
        pass = false;
    return typeAccepts(row, pass);
}

bool SortedFilteredUserDirectoryModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (m_dirType == RECENTS)
        return right.data(UserListModel::timeLastMsgRecvRole).toLongLong()
               < left.data(UserListModel::timeLastMsgRecvRole).toLongLong();
    // Rows without sort keys compare as equal, and the proxy's stable sort then leaves them in
    // source order.
    return left.data(UserListModel::sortKeyRole).toString() < right.data(UserListModel::sortKeyRole).toString();
}
