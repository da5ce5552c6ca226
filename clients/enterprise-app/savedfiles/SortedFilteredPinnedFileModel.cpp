/*
 * Shows the source rows of one chosen item type and orders them by descending sort key.
 */
#include "SortedFilteredPinnedFileModel.h"

SortedFilteredPinnedFileModel::SortedFilteredPinnedFileModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void SortedFilteredPinnedFileModel::filterQuerySet(PinnedFileHelper::ItemType q)
{
    // Choosing the type already set also skips sort(), so a new view keeps the source's order
    // until another type is chosen.
    if (q == m_filterType)
        return;
    m_filterType = q;
    invalidate();
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
}

bool SortedFilteredPinnedFileModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    return index.data(PinnedFileHelper::PinnedItemTypeRole).toInt() == m_filterType;
}

// Reversed, so that the ascending sort lists the highest key (the newest
// entry of the list) first.
bool SortedFilteredPinnedFileModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Keys compare as text: "F00012" is below "F00100", so the row with "F00100" comes first.
    return right.data(PinnedFileHelper::SortKeyRole).toString() < left.data(PinnedFileHelper::SortKeyRole).toString();
}
