#include "UserSelfProvisioningHelper.h"

#include "EmailSignUp.h"

namespace {

constexpr int kRegistrationSucceeded = 0;

} // namespace

UserSelfProvisioningHelper::UserSelfProvisioningHelper(QObject *parent)
    : QObject(parent)
    , m_emailSignUp(new EmailSignUp(this))
{
}

QObject *UserSelfProvisioningHelper::emailSignUpObject() const
{
    return m_emailSignUp;
}

// Every ending is told to the e-mail sign-up, which waits only for its own.
void UserSelfProvisioningHelper::setRegStatus(int status)
{
    m_emailSignUp->registrationEnded(status == kRegistrationSucceeded);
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
