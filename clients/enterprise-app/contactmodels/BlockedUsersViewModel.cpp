/*
 * Lays a set of pending unblocks over the source list, so a marked row reads as not blocked while
 * the stored user stays unchanged. Toggling edits only that set; unblocking walks it, changes each
 * user it finds and then empties it.
 */
#include "BlockedUsersViewModel.h"

#include "UserListModel.h"

#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

QVariant BlockedUsersViewModel::data(const QModelIndex &index, int role) const
{
    if (!sourceModel())
        return QVariant();
    if (role == UserListModel::isBlockedRole)
        return !m_pendingUnblocks.contains(index.data(UserListModel::hashKeyRole).toString());
    return QIdentityProxyModel::data(index, role);
}

void BlockedUsersViewModel::reset()
{
    beginResetModel();
    m_pendingUnblocks.clear();
    endResetModel();
}

void BlockedUsersViewModel::toggleBlockedUser(QString hash)
{
    // QSet::remove returns true when the hash was in the set, so a second toggle takes the mark
    // back.
    if (!m_pendingUnblocks.remove(hash))
        m_pendingUnblocks.insert(hash);
    // Only the hash is known here, not its row, so the whole range is announced; an empty list has
    // no last row to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {UserListModel::isBlockedRole});
}

void BlockedUsersViewModel::unblockPendingUsers()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    const QString selfHash = self ? self->getServerIDHash() : QString();
    for (const QString &hash : qAsConst(m_pendingUnblocks)) {
        if (hash == selfHash)
            continue;
        // Saved and announced: the directory refreshes the row, and the
        // blocked list drops it.
        if (ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(hash))
            user->setBlocked(false);
    }
    reset();
}
