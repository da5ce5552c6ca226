#pragma once

#include <QSortFilterProxyModel>

// The unverified-users list once sorted: inactive members first, each kind
// by display name.
class SortedUnverifiedUsersHelperModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortedUnverifiedUsersHelperModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
