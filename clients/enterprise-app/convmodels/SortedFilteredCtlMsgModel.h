#pragma once

#include <QSortFilterProxyModel>

// A room's history: its control messages (members, settings, saved items,
// leaving), newest first, of the category the user picked ("All",
// "Members", "Settings", "Saved items", as the screen's menu words them).
class SortedFilteredCtlMsgModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool isQuery READ isQuery NOTIFY isQueryChanged)

public:
    explicit SortedFilteredCtlMsgModel(QObject *parent = nullptr);

    bool isQuery() const { return !m_query.isEmpty(); }

signals:
    void isQueryChanged();

public slots:
    void filterQuerySet(QString q);
    void filtersClear();
    void invalidateFilterPublic();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void refilter();

    QString m_query;
};
