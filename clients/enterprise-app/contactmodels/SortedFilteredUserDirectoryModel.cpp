#include "SortedFilteredUserDirectoryModel.h"

#include "ConvoMembersModel.h"

SortedFilteredUserDirectoryModel::SortedFilteredUserDirectoryModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SortedFilteredUserDirectoryModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SortedFilteredUserDirectoryModel::countChanged);
}

void SortedFilteredUserDirectoryModel::setDirType(int type)
{
    if (type == m_dirType)
        return;
    m_dirType = type;
    invalidateFilter();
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
    if (lowered == m_query)
        return;
    const bool existed = queryExists();
    m_query = lowered;
    emit queryChanged();
    if (existed != queryExists())
        emit queryExistsChanged();
    invalidateFilter();
}

QVariantMap SortedFilteredUserDirectoryModel::at(int row) const
{
    const QModelIndex at = index(row, 0);
    if (!sourceModel() || !at.isValid())
        return {};
    return {{QStringLiteral("hashKey"), at.data(ConvoMembersModel::HashKeyRole).toString().toLower()},
            {QStringLiteral("userName"), at.data(ConvoMembersModel::UserNameRole).toString().toLower()},
            {QStringLiteral("isServerContact"), false}};
}

bool SortedFilteredUserDirectoryModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    if (!row.isValid())
        return false;
    const QString name = row.data(ConvoMembersModel::UserNameRole).toString().toLower();
    const QString displayName = row.data(ConvoMembersModel::DisplayNameRole).toString();
    QString text;
    if (m_dirType == MENTIONS) {
        text = row.data(ConvoMembersModel::FirstNameRole).toString() + row.data(ConvoMembersModel::LastNameRole).toString();
        if (text.isEmpty())
            text = displayName;
    } else {
        text = displayName + row.data(ConvoMembersModel::UserNameRole).toString();
    }
    bool pass = text.toLower().contains(m_query);
    if (m_filterSelf && name == m_username)
        pass = false;
    return pass;
}
