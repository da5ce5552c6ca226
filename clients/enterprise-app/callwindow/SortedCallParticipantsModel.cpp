/*
 * Picks rows by view mode and search text and orders them by a string key. Dynamic sorting is off,
 * so the setters and sortWhenFilled ask for filtering and sorting themselves. The proxy's own row
 * signals lead to updateCount, which compares with the last count and reports only real changes.
 */
#include "SortedCallParticipantsModel.h"

#include "CallParticipantsModel.h"
#include "CallWindowLog.h"

SortedCallParticipantsModel::SortedCallParticipantsModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
    connect(this, &QAbstractItemModel::rowsInserted, this, &SortedCallParticipantsModel::updateCount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SortedCallParticipantsModel::updateCount);
    connect(this, &QAbstractItemModel::modelReset, this, &SortedCallParticipantsModel::updateCount);
    // The invalidate() in setFilter rebuilds the rows and reports a layout change, not insertions
    // or removals, so the count has to be checked here too.
    connect(this, &QAbstractItemModel::layoutChanged, this, &SortedCallParticipantsModel::updateCount);
}

void SortedCallParticipantsModel::updateCount()
{
    const int rows = rowCount();
    if (rows == shownCount)
        return;
    shownCount = rows;
    emit countChanged();
}

void SortedCallParticipantsModel::setCallParticipantsModel(CallParticipantsModel *model)
{
    if (!model)
        return;
    // Without this, setting the same model again would run sortWhenFilled twice for one count
    // change, and a replaced model would go on triggering sorts.
    if (participants)
        disconnect(participants, nullptr, this, nullptr);
    participants = model;
    setSourceModel(model);
    connect(model, &CallParticipantsModel::countChanged, this, &SortedCallParticipantsModel::sortWhenFilled);
}

void SortedCallParticipantsModel::sortWhenFilled()
{
    if (participants && participants->count() > 0)
        sort(0, Qt::AscendingOrder);
}

void SortedCallParticipantsModel::setViewMode(View value)
{
    if (value == mode)
        return;
    mode = value;
    emit viewModeChanged();
    // Filter first, so that the sort works on the rows of the new mode.
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
}

void SortedCallParticipantsModel::setFilter(const QString &text)
{
    if (text == filterText)
        return;
    // Kept in lower case because filterAcceptsRow looks for it in lower-cased text.
    filterText = text.toLower();
    emit filterChanged();
    invalidate();
}

bool SortedCallParticipantsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel()) {
        qCDebug(lcCallWindow) << "[VV CpM] error, no source model";
        return true;
    }
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!at.isValid())
        return true;
    const bool heroTile = at.data(CallParticipantsModel::heroWindowRole).toBool();
    const QString id = at.data(CallParticipantsModel::userIdRole).toString();
    switch (mode) {
    case Hero:
        return heroTile;
    case SelfUser:
        // The check for an empty id keeps a row without an id from matching a self user id that is
        // still empty.
        return !heroTile && participants && !id.isEmpty() && id == participants->selfUserId();
    case None:
    case AllParticipants:
        break;
    }
    if (heroTile)
        return false;
    // A filter of spaces alone counts as no filter; otherwise the text is matched with its spaces.
    if (filterText.trimmed().isEmpty())
        return true;
    const QString name = at.data(CallParticipantsModel::displayNameRole).toString();
    // Name and id are joined so that either can match: for "Ann Lee" with id "x17", both "lee" and
    // "x17" find the row.
    return (name + id).toLower().contains(filterText);
}

bool SortedCallParticipantsModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Compares character codes, without locale rules or number order: "10" sorts before "9". The
    // order wanted must therefore be built into the keys.
    return left.data(CallParticipantsModel::sortKeyRole).toString()
        < right.data(CallParticipantsModel::sortKeyRole).toString();
}
