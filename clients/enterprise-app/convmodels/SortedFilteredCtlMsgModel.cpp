/*
 * Narrows a message model to control messages of one category and orders them by time. The
 * category is held as the translated menu text, so filterAcceptsRow compares it with tr() results
 * and the caller must pass the wording of the same language. Both ways of changing it end in
 * refilter, which rebuilds the proxy's mapping and makes sure that sorting is on.
 */
#include "SortedFilteredCtlMsgModel.h"

#include "MessageItem.h"
#include "MessageModel.h"

#include <QDateTime>

namespace {

// Bits of a settings change: the moderators, the saved items.
constexpr int kModerators = 1;
constexpr int kSavedItems = 64;

} // namespace

SortedFilteredCtlMsgModel::SortedFilteredCtlMsgModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void SortedFilteredCtlMsgModel::filterQuerySet(QString q)
{
    if (q == m_query)
        return;
    m_query = q;
    emit isQueryChanged();
    refilter();
}

void SortedFilteredCtlMsgModel::filtersClear()
{
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit isQueryChanged();
    }
    // Runs even when no query was set, so a clear also re-evaluates the rows.
    refilter();
}

void SortedFilteredCtlMsgModel::invalidateFilterPublic()
{
    invalidateFilter();
}

void SortedFilteredCtlMsgModel::refilter()
{
    invalidate();
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
}

bool SortedFilteredCtlMsgModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    const int type = index.data(MessageModel::CtlMsgTypeRole).toInt();
    if (type == MessageItem::UnknownCtlMsgType)
        return false;
    if (m_query.isEmpty() || m_query == tr("All"))
        return true;
    const bool members = m_query == tr("Members");
    // Membership changes and departures belong to "Members" alone, apart from the unfiltered view.
    if (type == MessageItem::EditMembers || type == MessageItem::LeaveRoom)
        return members;
    if (type != MessageItem::EditSettings)
        return false;
    const int mask = index.data(MessageModel::ControlMsgChangeMask).toInt();
    if (members)
        return mask & kModerators;
    if (m_query == tr("Saved items"))
        return mask & kSavedItems;
    // "Settings" takes what the other two leave. A mask of 65 (64 + 1) shows under both "Members"
    // and "Saved items" but not here; a mask of 2 shows only here.
    if (m_query == tr("Settings"))
        return !(mask & (kModerators | kSavedItems));
    return false;
}

// Reversed, so that the ascending sort shows the newest first.
bool SortedFilteredCtlMsgModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return right.data(MessageModel::TimeStampRole).toDateTime() < left.data(MessageModel::TimeStampRole).toDateTime();
}
