/*
 * Hides directory rows whose server ID hash is contained in the member edit. Setting or clearing
 * the edit filters again; after changes inside it, convoMembersUpdated has to be called.
 */
#include "SortedFilteredDirectoryIndexModel.h"

#include "ConvoMembersEditHelperModel.h"
#include "DirectoryIndexModel.h"

void SortedFilteredDirectoryIndexModel::setConvoMembers(ConvoMembersEditHelperModel *convoMembers)
{
    m_convoMembers = convoMembers;
    invalidateFilter();
}

void SortedFilteredDirectoryIndexModel::clearConvoMembers()
{
    m_convoMembers = nullptr;
    invalidateFilter();
}

void SortedFilteredDirectoryIndexModel::convoMembersUpdated()
{
    invalidateFilter();
}

bool SortedFilteredDirectoryIndexModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    // Without a member edit nobody is hidden.
    if (!m_convoMembers || !row.isValid())
        return true;
    return !m_convoMembers->contains(row.data(DirectoryIndexModel::ServerIDHashRole).toString());
}
