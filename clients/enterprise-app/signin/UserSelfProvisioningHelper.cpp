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

void UserSelfProvisioningHelper::contactFinderDisabled()
{
    emit signalContactFinderStep();
}
