/*
 * Filters and orders conversation rows for a QSortFilterProxyModel, reading titles, times and
 * heading types from the source by role. Changing the query or the sort type updates the field
 * first, then invalidates the proxy, so that filterAcceptsRow and lessThan run again with the new
 * value. A query also switches the sort key, and the chosen sort type takes effect again once the
 * query is empty.
 */
#include "SortedFilteredConvoModel.h"

#include "ConvoItem.h"
#include "ConvoModel.h"

SortedFilteredConvoModel::SortedFilteredConvoModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void SortedFilteredConvoModel::setSourceConvoModel(ConvoModel *model)
{
    source = model;
    setSourceModel(model);
}

void SortedFilteredConvoModel::resort()
{
    invalidate();
    // The proxy keeps source order until sort() names a column, so this call is what turns sorting
    // on.
    sort(0, Qt::AscendingOrder);
    emit modelChanged();
}

void SortedFilteredConvoModel::setSortTypeByName(const QString &name)
{
    // Starts at -1 because 0 is a real type (SortTimestamp); an unknown name leaves the order as
    // it is.
    int type = -1;
    if (name == QLatin1String("time"))
        type = SortTimestamp;
    else if (name == QLatin1String("alpha"))
        type = SortAlphabetic;
    if (type < 0 || type == sortType)
        return;
    sortType = type;
    resort();
}

void SortedFilteredConvoModel::setSortType(SortType type)
{
    if (type == sortType)
        return;
    sortType = type;
    resort();
}

QVariant SortedFilteredConvoModel::get(int i)
{
    const QModelIndex at = index(i, 0);
    if (!at.isValid())
        return QVariantList();
    // The order is fixed: name first, then group id. An invalid row gives an empty list instead.
    return QVariantList{data(at, ConvoModel::ConvoNameRole), data(at, ConvoModel::VGroupIDRole)};
}

void SortedFilteredConvoModel::filterQuerySet(QString q)
{
    if (q == query)
        return;
    query = q;
    // Done before the invalidation below, so that the filter runs over the source's changed
    // visibility. The QPointer turns null if the source is destroyed.
    if (source)
        source->setVisibilityMapping(q.isEmpty());
    emit isQueryChanged();
    invalidate();
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
    emit modelChanged();
}

// The title, or any part of it after a space, starts with the query.
bool SortedFilteredConvoModel::titleMatches(const QString &title, const QString &query)
{
    QString name = title.trimmed().toLower();
    const QString q = query.toLower();
    // An untitled row fails even with an empty query, so this test must precede the next one.
    if (name.isEmpty())
        return false;
    if (q.isEmpty() || name.startsWith(q))
        return true;
    // Cuts one leading word per round, so a query may span words: for "Anna Maria Lee" and "maria
    // l", the first cut leaves "maria lee", which matches.
    for (int space = name.indexOf(QLatin1Char(' ')); space >= 0; space = name.indexOf(QLatin1Char(' '))) {
        name = name.mid(space + 1);
        if (name.startsWith(q))
            return true;
    }
    return false;
}

bool SortedFilteredConvoModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *model = sourceModel();
    const QModelIndex at = model ? model->index(sourceRow, 0, sourceParent) : QModelIndex();
    if (!at.isValid())
        return false;
    // Section rows are dropped whether or not a query is set; the remaining rows are judged by
    // title.
    switch (model->data(at, ConvoModel::HeadingTypeRole).toInt()) {
    case ConvoItem::UnreadHeading:
    case ConvoItem::UnreadSeparator:
    case ConvoItem::PinnedHeading:
    case ConvoItem::RoomHeading:
    case ConvoItem::RoomFooter:
    case ConvoItem::DMHeading:
    case ConvoItem::DMFooter:
    case ConvoItem::DMBotHeading:
    case ConvoItem::DMBotFooter:
        return false;
    default:
        break;
    }
    return titleMatches(model->data(at, ConvoModel::ConvoNameRole).toString(), query);
}

bool SortedFilteredConvoModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!query.isEmpty()) {
        return QString::compare(model->data(left, ConvoModel::NameKeyRole).toString(),
                                model->data(right, ConvoModel::NameKeyRole).toString(), Qt::CaseInsensitive)
            < 0;
    }
    if (sortType != SortAlphabetic) {
        // Inverting the bits makes later times smaller, so ascending order puts the newest first.
        // Text comparison agrees with numeric order because non-negative times all give 20 digits:
        // time 5 becomes 18446744073709551610 and time 9 becomes 18446744073709551606, so 9 comes
        // first.
        const QString a = QString::number(~quint64(model->data(left, ConvoModel::TimestampRole).toLongLong()));
        const QString b = QString::number(~quint64(model->data(right, ConvoModel::TimestampRole).toLongLong()));
        return a < b;
    }
    return QString::compare(model->data(left, ConvoModel::ConvoNameRole).toString(),
                            model->data(right, ConvoModel::ConvoNameRole).toString(), Qt::CaseInsensitive)
        < 0;
}
