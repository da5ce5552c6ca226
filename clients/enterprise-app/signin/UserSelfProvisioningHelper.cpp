#include "UserSelfProvisioningHelper.h"

#include "EmailSignUp.h"
#include "SignInLog.h"

#include "ZemvoProvisionUserContext.h"
#include "ZemvoRuntime.h"

#include <QScopeGuard>

namespace {

constexpr int kRegistrationSucceeded = 0;
constexpr int kOnPremStep = 1;

} // namespace

UserSelfProvisioningHelper::UserSelfProvisioningHelper(QObject *parent)
    : QObject(parent)
    , m_emailSignUp(new EmailSignUp(this))
{
}

UserSelfProvisioningHelper::~UserSelfProvisioningHelper()
{
    forgetOnPrem();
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

bool UserSelfProvisioningHelper::onPremBegin(const QString &username, const QString &password,
                                             const QString &networkToken)
{
    if (m_onPrem)
        return false;
    const QVariantMap values{{QStringLiteral("signUp"), QStringLiteral("onPrem")},
                             {QStringLiteral("step"), kOnPremStep},
                             {QStringLiteral("username"), username},
                             {QStringLiteral("networkToken"), networkToken}};
    auto *context = new ZemvoProvisionUserContext(values, QByteArray(), 0);
    connect(context, &ZemvoProvisionUserContext::signalRequestCompleted, this, &UserSelfProvisioningHelper::onPremDone,
            Qt::QueuedConnection);
    if (!ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        return false;
    }
    m_onPrem = context;
    m_onPremUser = username;
    m_onPremPassword = password;
    qCInfo(lcSignIn, "ON-PREMISES SIGN-UP: enrolling with the network's registration token.");
    return true;
}

void UserSelfProvisioningHelper::onPremDone(ZemvoProvisionUserContext *context)
{
    context->deleteLater();
    if (context != m_onPrem)
        return;
    const auto forget = qScopeGuard([this] { forgetOnPrem(); });
    const QString salt = context->responseValues.value(QStringLiteral("salt")).toString();
    const QString transaction = context->responseValues.value(QStringLiteral("transactionId")).toString();
    if (context->apiStatus == 0 && context->result == 1 && !transaction.isEmpty()) {
        qCInfo(lcSignIn, "ON-PREMISES SIGN-UP: the network admitted the user; registering this device.");
        emit signalRegisterOnPrem(m_onPremUser, m_onPremPassword, salt, transaction,
                                  context->responseValues.value(QStringLiteral("newUser")).toBool());
        return;
    }
    qCWarning(lcSignIn).noquote() << "ON-PREMISES SIGN-UP: refused, " + context->resultText;
    if (context->invalidNetworkJoin)
        emit signalOnPremFailed(tr("Your organisation's network did not accept this computer's registration token. "
                                   "Please ask your administrator for a new bootstrap file."));
    else if (context->invalidUserName)
        emit signalOnPremFailed(tr("This user name cannot join your organisation's network."));
    else
        emit signalOnPremFailed(context->resultText.isEmpty()
                                    ? tr("Your organisation's server could not be reached. Please try again.")
                                    : context->resultText);
}

void UserSelfProvisioningHelper::forgetOnPrem()
{
    m_onPrem = nullptr;
    m_onPremUser.clear();
    m_onPremPassword.fill(QChar(0));
    m_onPremPassword.clear();
}
