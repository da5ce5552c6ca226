#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

class ConvoModel;

// The sorted and searchable view of one conversation list: while a query
// is set it shows the conversations whose title has a word starting with
// the query (no section rows), one-to-one conversations first, each group
// by title; without one it orders them by time or by title. While a query
// is set the source exposes every entry, so conversations of collapsed
// sections can be found.
class SortedFilteredConvoModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool isQuery READ isQuery NOTIFY isQueryChanged)
public:
    enum SortType { SortTimestamp = 0, SortAlphabetic = 1 };
    Q_ENUM(SortType)

    explicit SortedFilteredConvoModel(QObject *parent = nullptr);

    void setSourceConvoModel(ConvoModel *model);
    void setSortTypeByName(const QString &name);
    bool isQuery() const { return !query.isEmpty(); }

    // The title filter on its own (a title that passes a query).
    static bool titleMatches(const QString &title, const QString &query);

    Q_INVOKABLE void setSortType(SortType type);
    Q_INVOKABLE QVariant get(int i);

signals:
    void isQueryChanged();
    void modelChanged();

public slots:
    void filterQuerySet(QString q);
    void invalidateFilterPublic() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void resort();

    QString query;
    int sortType = SortTimestamp;
    QPointer<ConvoModel> source;
};
