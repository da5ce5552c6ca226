/*
 * Passes the contact directory through unchanged, except for currentRoomParticipantRole, which is
 * looked up by the row's hash key in the associated member edit. Signals from that edit lead to a
 * dataChanged over all rows, so that views read the role again.
 */
#include "DirectoryModelWithMembershipInfo.h"

#include "ConvoMembersEditHelperModel.h"
#include "ZemvoUserDirectoryModel.h"

DirectoryModelWithMembershipInfo::DirectoryModelWithMembershipInfo(QObject *parent)
    : QIdentityProxyModel(parent)
{
    setSourceModel(ZemvoUserDirectoryModel::applicationDirectory());
}

void DirectoryModelWithMembershipInfo::setAssociatedModel(ConvoMembersEditHelperModel *model)
{
    if (model == m_associated)
        return;
    if (model) {
        // Set again later, it is connected once.
        disconnect(model, nullptr, this, nullptr);
        connect(model, &ConvoMembersEditHelperModel::memberAdded, this,
                &DirectoryModelWithMembershipInfo::handleMembershipChanged);
        connect(model, &ConvoMembersEditHelperModel::memberRemoved, this,
                &DirectoryModelWithMembershipInfo::handleMembershipChanged);
        connect(model, &ConvoMembersEditHelperModel::moderatorToggled, this,
                &DirectoryModelWithMembershipInfo::handleMembershipChanged);
        connect(model, &ConvoMembersEditHelperModel::invalidated, this,
                &DirectoryModelWithMembershipInfo::handleMembershipInvalidated);
    }
    m_associated = model;
    emit associatedModelChanged();
}

QVariant DirectoryModelWithMembershipInfo::data(const QModelIndex &index, int role) const
{
    if (!sourceModel())
        return QVariant();
    const QModelIndex source = mapToSource(index);
    // The QPointer turns null when the member edit is destroyed; from then on this role too is
    // answered by the source model.
    if (m_associated && role == UserListModel::currentRoomParticipantRole)
        return m_associated->contains(source.data(UserListModel::hashKeyRole).toString());
    return sourceModel()->data(source, role);
}

// The hash that changed is not looked up; every row is reported instead, which spares a search for
// the one row.
void DirectoryModelWithMembershipInfo::handleMembershipChanged(QString)
{
    handleMembershipInvalidated();
}

void DirectoryModelWithMembershipInfo::handleMembershipInvalidated()
{
    // With no rows the last index would be row -1, which is no valid end for the range.
    if (rowCount() == 0)
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                     {UserListModel::currentRoomParticipantRole, UserListModel::currentRoomMasterRole});
}
