#include "ProvisionedAccount.h"

#include "SignInLog.h"

#include "ZemvoAppContext.h"
#include "ZemvoCreateAccountContext.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationDevice.h"
#include "ZemvoRegistrationECKey.h"
#include "ZemvoRegistrationUser.h"
#include "ZemvoResetAccountContext.h"
#include "ZemvoRuntime.h"

#include <QScopeGuard>
#include <QTimer>

#include <functional>

using ZemvoCore::ZemvoRuntime;

namespace {

template <class Context>
Context *connected(Context *context, ProvisionedAccount *owner,
                   std::function<void(ZemvoRequestContext *)> done)
{
    QObject::connect(context, &Context::signalRequestCompleted, owner,
                     [done](Context *completed) { done(completed); }, Qt::QueuedConnection);
    return context;
}

} // namespace

ProvisionedAccount::ProvisionedAccount(Kind kind, const QString &userName, const QString &transactionId,
                                       QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_userName(userName)
    , m_transactionId(transactionId)
{
}

void ProvisionedAccount::start()
{
    auto *registration = new ZemvoRegistrationContext(m_userName, m_transactionId, this);
    if (!registration->createDeviceRecord(ZemvoAppContext::getDeviceIdentifier(), QByteArray())
        || !registration->generateKeys(true)) {
        registration->deleteLater();
        fail(tr("The account's keys could not be made."));
        return;
    }
    auto *user = new ZemvoRegistrationUser(registration, ZemvoProcessValues::instance().productType);
    auto *device = new ZemvoRegistrationDevice(registration, ZemvoAppContext::getDeviceLabel());
    device->fallbackKey = new ZemvoRegistrationECKey(registration->fallbackKeyPair.get(), device);
    const auto onDone = [this, registration](ZemvoRequestContext *context) { done(context, registration); };
    ZemvoRequestContext *context =
        m_kind == Create
            ? static_cast<ZemvoRequestContext *>(connected(
                  new ZemvoCreateAccountContext(registration, user, device, m_userName), this, onDone))
            : connected(new ZemvoResetAccountContext(registration, user, device, m_userName), this, onDone);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        registration->deleteLater();
        fail(tr("The sign-in could not be started."));
    }
}

void ProvisionedAccount::done(ZemvoRequestContext *context, ZemvoRegistrationContext *registration)
{
    const auto release = qScopeGuard([context, registration] {
        context->deleteLater();
        registration->deleteLater();
    });
    const bool accepted = context->apiStatus == 0 && context->result == 1;
    if (!accepted || !ZemvoRegistrationContext::writeDeviceSaltFile(registration->deviceSalt())) {
        fail(!context->resultText.isEmpty() ? context->resultText
             : m_kind == Create             ? tr("The account could not be created.")
                                            : tr("The account could not be reset."));
        return;
    }
    qCInfo(lcSignIn).noquote() << (m_kind == Create ? "PROVISIONED ACCOUNT: the account was created."
                                                    : "PROVISIONED ACCOUNT: the account was reset.");
    emit finished(true, QString());
}

void ProvisionedAccount::fail(const QString &text)
{
    qCWarning(lcSignIn).noquote() << "PROVISIONED ACCOUNT: failed, " + text;
    // Told after the caller's start() returned, like every other ending.
    QTimer::singleShot(0, this, [this, text] { emit finished(false, text); });
}
