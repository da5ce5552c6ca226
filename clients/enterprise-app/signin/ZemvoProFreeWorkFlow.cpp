/*
 * Holds two flags whose setters signal only a real change, so setting the same value again after
 * another login does not make bound screens update.
 */
#include "ZemvoProFreeWorkFlow.h"

ZemvoProFreeWorkFlow::ZemvoProFreeWorkFlow(QObject *parent)
    : QObject(parent)
{
}

void ZemvoProFreeWorkFlow::setIsAdmin(bool isAdmin)
{
    if (isAdmin == m_isAdmin)
        return;
    m_isAdmin = isAdmin;
    emit isAdminChanged();
}

void ZemvoProFreeWorkFlow::setAllowNetworkInvites(bool allow)
{
    if (allow == m_allowNetworkInvites)
        return;
    m_allowNetworkInvites = allow;
    emit allowNetworkInvitesChanged();
}
