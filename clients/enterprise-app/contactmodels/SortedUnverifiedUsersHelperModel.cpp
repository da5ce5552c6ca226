/*
 * Lets every source row through and compares rows by the helper's sort key as case-sensitive text,
 * so the key's leading digit decides before the name does.
 */
#include "SortedUnverifiedUsersHelperModel.h"

#include "UnverifiedUsersHelper.h"

SortedUnverifiedUsersHelperModel::SortedUnverifiedUsersHelperModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool SortedUnverifiedUsersHelperModel::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}

bool SortedUnverifiedUsersHelperModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return left.data(UnverifiedUsersHelper::SortKeyRole).toString()
           < right.data(UnverifiedUsersHelper::SortKeyRole).toString();
}
