#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>

class ConvoMembersEditHelperModel;

// The network directory as a member-editing screen shows it: everyone not
// yet among the members being edited, in the order the pages came.
class SortedFilteredDirectoryIndexModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    Q_INVOKABLE void setConvoMembers(ConvoMembersEditHelperModel *convoMembers);
    Q_INVOKABLE void clearConvoMembers();
    Q_INVOKABLE void convoMembersUpdated();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QPointer<ConvoMembersEditHelperModel> m_convoMembers;
};
