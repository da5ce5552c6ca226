#pragma once

#include <QIdentityProxyModel>
#include <QSet>
#include <QString>

// The blocked-users page's list: the people blocked, each of whom the user
// may mark for unblocking. A marked row reads as not blocked; the marks
// reach the store only when the page is left (unblockPendingUsers).
class BlockedUsersViewModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override;

public slots:
    void reset();
    void toggleBlockedUser(QString hash);
    void unblockPendingUsers();

private:
    QSet<QString> m_pendingUnblocks;
};
