#pragma once

#include "PinnedFileHelper.h"

#include <QSortFilterProxyModel>

// The saved-items drawer's view: one kind of item at a time (files first),
// newest saved first once a tab was chosen.
class SortedFilteredPinnedFileModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SortedFilteredPinnedFileModel(QObject *parent);

signals:
    void isQueryChanged();

public slots:
    void filterQuerySet(PinnedFileHelper::ItemType q);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int m_filterType = PinnedFileHelper::File;
};
