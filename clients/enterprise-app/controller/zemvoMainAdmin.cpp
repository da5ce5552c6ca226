// What the network's administrator or the server does to the user or this
// device: kicks off the push channel, suspension and device resets; and the
// suspension of this device at the user's request.
#include "zemvoMain.h"

#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "ZemvoDeviceMan.h"
#include "ZemvoDeviceSuspendContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"

#include <algorithm>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
// How the message service's logout is told apart in its log.
constexpr int kLogoutReasonAbort = 2;
} // namespace

zemvoMain::KickNotice zemvoMain::kickNotice(int code, const QString &reason)
{
    switch (code) {
    case 1:
        return {tr("PASSWORD CHANGED"), tr("Your password has been changed and you have been logged out."),
                KickAction::Logout, ZemvoLoginMode::LOGIN_NATIVE};
    case 2:
        return {tr("SUSPENDED ACCOUNT"), tr("Your account has been suspended and you have been logged out."),
                KickAction::Logout, ZemvoLoginMode::LOGIN_NATIVE};
    case 3:
        return {QString(), QString(), KickAction::Logout, ZemvoLoginMode::LOGIN_SSO_EXPIRED};
    case 4:
        return {QString(), QString(), KickAction::Relogin, ZemvoLoginMode::LOGIN_NATIVE};
    case 5:
        return {QString(), QString(), KickAction::Logout, ZemvoLoginMode::LOGIN_AUTH_TOKEN_MISMATCH};
    case 6:
        return {tr("SUSPENDED APP"), tr("Your app has been suspended and you have been logged out."),
                KickAction::Logout, ZemvoLoginMode::LOGIN_NATIVE};
    default:
        return {QString(), tr("You have been logged out of the system.") + QLatin1Char('\n') + tr("REASON: %1").arg(reason),
                KickAction::Logout, ZemvoLoginMode::LOGIN_NATIVE};
    }
}

void zemvoMain::slotAdminUserSuspend(SBSessionError code, QString reason)
{
    const KickNotice notice = kickNotice(int(code), reason);
    qCInfo(lcApp).noquote() << QStringLiteral("ADMIN USER KICK: Code = %1").arg(int(code));
    if (!notice.text.isEmpty())
        showError(notice.text, notice.title);
    if (notice.action == KickAction::Relogin)
        slotReloginStart();
    else
        slotLogout(false, notice.mode, 0);
}

void zemvoMain::slotAdminDeviceSuspend()
{
    qCInfo(lcApp).noquote() << "ADMIN DEVICE SUSPEND: the device is reset once the user has read the notice";
    if (!m_quickMain) {
        slotResetDevice();
        return;
    }
    m_quickMain->showNewMessageBox(
        tr("You have been logged out. Your device and/or account has been reset. Please contact your network admin."),
        tr("Zemvo Device Reset"), {}, 0, false, QString(), [this](int) { slotResetDevice(); });
}

void zemvoMain::slotSetSuspendError()
{
    m_suspendedError = true;
    completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
}

void zemvoMain::slotSuspendCurrentDevice()
{
    if (m_appState == SUSPENDING)
        return;
    const Session::Ptr session = Session::activeSession();
    const QString appId = session ? session->appID() : QString();
    if (appId.isEmpty())
        return;
    const QList<ZemvoCore::ZemvoAccountInfo::DeviceEntry> devices = ZemvoCore::ZemvoDeviceMan::instance().listedDevices();
    const auto device = std::find_if(devices.cbegin(), devices.cend(),
                                     [&appId](const auto &entry) { return entry.appId == appId; });
    if (device == devices.cend())
        return;
    setApplicationState(SUSPENDING);
    auto *context = new ZemvoDeviceSuspendContext(device->appId, 0);
    connect(context, &ZemvoDeviceSuspendContext::signalRequestCompleted, this, &zemvoMain::slotSuspendDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        showError(tr("The request could not be started."), QString());
    }
}

// A completion after the state moved on (a logout, a reset) changes nothing.
void zemvoMain::slotSuspendDone(ZemvoDeviceSuspendContext *c)
{
    if (!c)
        return;
    if (m_appState == SUSPENDING) {
        if (c->result == 1 && c->apiStatus == 0)
            slotResetDevice();
        else
            showError(c->resultText, QString());
    }
    c->deleteLater();
}

void zemvoMain::slotAbortAndResetDevice()
{
    if (Session::activeSession()) {
        ZemvoRuntime::logoutSwitchboard(false);
        ZemvoRuntime::logoutMessageService(kLogoutReasonAbort);
    }
    ZemvoRuntime::logoutTaskService();
    slotResetDevice();
}

void zemvoMain::resetAndShowSSORegistration(const QString &text)
{
    slotResetAccount(true, false);
    completeLogout(false, ZemvoLoginMode::LOGIN_SSO_MIGRATION, QString());
    callFrontController("resetAndShowRegistrationSSOScreen", {text});
}
