#pragma once

#include <QSortFilterProxyModel>

namespace ZemvoCore {

// A sorted view of a reaction model by one role, kept sorted as the model
// changes. Rows with equal keys keep the model's own order whichever way
// the view sorts.
class ZemvoReactionSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    ZemvoReactionSortProxy(QAbstractItemModel *source, int role, Qt::SortOrder order, QObject *parent);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace ZemvoCore
