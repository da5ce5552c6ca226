/*
 * Filters and sorts a members model for display as pills. setSourceConvoModel ties the source's
 * signals to a new filtering pass, and the option setters store their value and have the rows
 * judged again. filterAcceptsRow treats the options as a chain of conditions that must all hold,
 * asking the edit model who is new; lessThan orders what is left by name.
 */
#include "ConvoPillBoxSortFilterProxyModel.h"

#include "ConvoMembersEditHelperModel.h"

ConvoPillBoxSortFilterProxyModel::ConvoPillBoxSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    refresh();
}

void ConvoPillBoxSortFilterProxyModel::refresh()
{
    invalidate();
    // A QSortFilterProxyModel stays in source order until sort() names a column; from then on the
    // dynamic setting keeps the rows sorted.
    sort(0, Qt::AscendingOrder);
}

void ConvoPillBoxSortFilterProxyModel::setSourceConvoModel(ConvoMembersModel *model)
{
    if (!model)
        return;
    beginResetModel();
    // Only this proxy's own connections go: the base keeps its own to the
    // source, and the same source set again is connected once.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    setSourceModel(model);
    m_source = model;
    // Only an edit model holds the sets of this edit; a plain member list
    // shows its members as they are.
    m_edit = qobject_cast<ConvoMembersEditHelperModel *>(model);
    // The filter depends on the edit's sets as well as on row data, so a change in those sets has
    // to rerun it explicitly.
    if (m_edit) {
        m_connections << connect(m_edit, &ConvoMembersEditHelperModel::memberAdded, this,
                                 [this] { invalidateFilter(); })
                      << connect(m_edit, &ConvoMembersEditHelperModel::moderatorsChanged, this,
                                 [this] { invalidateFilter(); });
    }
    m_connections << connect(model, &ConvoMembersModel::convoChanged, this, &ConvoPillBoxSortFilterProxyModel::refresh);
    refresh();
    endResetModel();
}

void ConvoPillBoxSortFilterProxyModel::setIncludeModerators(IncludeModerators value)
{
    if (value == m_includeModerators)
        return;
    m_includeModerators = value;
    invalidate();
}

void ConvoPillBoxSortFilterProxyModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    // Kept in lower case because filterAcceptsRow lowers the names before comparing; a capital
    // left in here would never match.
    m_filter = text.toLower();
    emit filterChanged();
    invalidate();
}

void ConvoPillBoxSortFilterProxyModel::setShowExistingMembers(bool show)
{
    if (show == m_showExistingMembers)
        return;
    m_showExistingMembers = show;
    refresh();
    emit showExistingMembersChanged();
}

void ConvoPillBoxSortFilterProxyModel::setShowExistingModerators(bool show)
{
    if (show == m_showExistingModerators)
        return;
    m_showExistingModerators = show;
    refresh();
    emit showExistingModeratorsChanged();
}

bool ConvoPillBoxSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel() || !m_source)
        return false;
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!row.isValid())
        return true;
    const bool moderator = row.data(UserListModel::currentRoomMasterRole).toBool();
    bool accepted = m_includeModerators == IncludeMods || (m_includeModerators == ExcludeMods ? !moderator : moderator);
    const QString hash = row.data(UserListModel::hashKeyRole).toString();
    // With existing members hidden, a row needs an edit model that lists its hash as added: of
    // rows a and b with only b added, just b passes.
    if (accepted && !m_showExistingMembers)
        accepted = m_edit && m_edit->addedMembersContains(hash);
    // Tested for plain members too, not only for moderators: with this option off, a row passes
    // only if its hash was promoted in this edit.
    if (accepted && !m_showExistingModerators)
        accepted = m_edit && m_edit->addedModeratorsContains(hash);
    if (accepted && !m_filter.isEmpty())
        accepted = (row.data(UserListModel::displayNameRole).toString() + row.data(UserListModel::userNameRole).toString())
                       .toLower()
                       .contains(m_filter);
    return accepted;
}

bool ConvoPillBoxSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Lowering both sides makes the order ignore case: "anna" comes before "Bob", where a plain
    // comparison would put the capital first.
    return left.data(UserListModel::displayNameRole).toString().toLower()
           < right.data(UserListModel::displayNameRole).toString().toLower();
}
