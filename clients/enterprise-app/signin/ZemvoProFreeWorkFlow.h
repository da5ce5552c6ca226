#pragma once

#include <QObject>

// The free-network sign-up flow's view of the signed-in user: whether the
// user administers the network and whether the network lets its members
// invite others. The controller sets both from each login's answer; the
// screens read them.
class ZemvoProFreeWorkFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAdmin READ isAdmin WRITE setIsAdmin NOTIFY isAdminChanged)
    Q_PROPERTY(bool allowNetworkInvites READ allowNetworkInvites WRITE setAllowNetworkInvites
                   NOTIFY allowNetworkInvitesChanged)
public:
    explicit ZemvoProFreeWorkFlow(QObject *parent = nullptr);

    bool isAdmin() const { return m_isAdmin; }
    void setIsAdmin(bool isAdmin);
    bool allowNetworkInvites() const { return m_allowNetworkInvites; }
    void setAllowNetworkInvites(bool allow);

signals:
    void isAdminChanged();
    void allowNetworkInvitesChanged();

private:
    bool m_isAdmin = false;
    bool m_allowNetworkInvites = false;
};
