#include "UserSelfProvisioningHelper.h"

UserSelfProvisioningHelper::UserSelfProvisioningHelper(QObject *parent)
    : QObject(parent)
{
}

void UserSelfProvisioningHelper::setRegStatus(int status)
{
    if (m_regStatus == status)
        return;
    m_regStatus = status;
    emit regStatusChanged();
}

void UserSelfProvisioningHelper::beginIdConnect()
{
    if (m_idConnectPending)
        return;
    m_idConnectPending = true;
    emit idConnectPendingChanged();
}

void UserSelfProvisioningHelper::endIdConnect()
{
    if (!m_idConnectPending)
        return;
    m_idConnectPending = false;
    emit idConnectPendingChanged();
    emit signalIdConnectEnded();
}

void UserSelfProvisioningHelper::contactFinderDisabled()
{
    emit signalContactFinderStep();
}
