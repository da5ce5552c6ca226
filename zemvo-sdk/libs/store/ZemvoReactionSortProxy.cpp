/*
 * Orders the rows of a reaction model by one role's value, compared as text or as integers, with
 * the model's own row order as the tie-break.
 */
#include "ZemvoReactionSortProxy.h"

namespace ZemvoCore {

ZemvoReactionSortProxy::ZemvoReactionSortProxy(QAbstractItemModel *source, int role, Qt::SortOrder order,
                                               QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    setSortRole(role);
    setDynamicSortFilter(true);
    sort(0, order);
}

bool ZemvoReactionSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    int order = 0;
    // One string key is enough to have both compared as text, where "10" comes before "9"; as
    // integers 9 comes first.
    if (a.type() == QVariant::String || b.type() == QVariant::String)
        order = QString::compare(a.toString(), b.toString());
    else
        order = a.toLongLong() < b.toLongLong() ? -1 : a.toLongLong() > b.toLongLong() ? 1 : 0;
    if (order != 0)
        return order < 0;
    // A descending view reverses lessThan, so the tie-break is turned too.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

} // namespace ZemvoCore
