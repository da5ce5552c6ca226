/*
 * Lets every source row through and defines a plain text comparison of phone numbers, where "10"
 * comes before "9", for use once sorting is requested.
 */
#include "SortedIDConnectHelperModel.h"

#include "IDConnectHelper.h"

SortedIDConnectHelperModel::SortedIDConnectHelperModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool SortedIDConnectHelperModel::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}

bool SortedIDConnectHelperModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return left.data(IDConnectHelper::PhoneNumberRole).toString() < right.data(IDConnectHelper::PhoneNumberRole).toString();
}
