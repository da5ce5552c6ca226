#pragma once

#include <QSortFilterProxyModel>

// The phone-number list as the screen shows it; nothing asks it to sort, so
// its rows keep the list's order.
class SortedIDConnectHelperModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortedIDConnectHelperModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
