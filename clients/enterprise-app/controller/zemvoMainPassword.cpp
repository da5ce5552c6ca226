// The password change and the account's termination. Both prove the
// current password with a registration check first, which also makes the
// key material the second request needs. The new key material of a
// password change stays in memory until the server has accepted the new
// password; only then are the device salt and the store's key file
// replaced (each written aside and renamed over the old one), so a refused
// change leaves the store opening with the old password. When the server
// took the new password but the files could not be written, the change is
// reported failed and the material kept: the same change asked again
// writes the files without going back to the server (the old files, still
// whole, prove the current password meanwhile).
#include "zemvoMain.h"

#include "DashboardData.h"
#include "ZemvoAppLog.h"

#include "ZemvoAppContext.h"
#include "ZemvoChangePasswordContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationCtx.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoTerminateAccountContext.h"

#include <openssl/crypto.h>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
constexpr int kArgPassword = 3;
constexpr int kArgNewPassword = 17;
constexpr int kInvalidCredentials = 13;
constexpr int kAttemptsExceeded = 14;
constexpr int kMaxPasswordAttempts = 3;

bool succeeded(const ZemvoRequestContext *context) { return context->result == 1 && context->apiStatus == 0; }

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The check of the current password: the registration in its check form.
ZemvoRegisterUserContext *passwordCheck(const QString &password, const QString &newPassword)
{
    const QString self = ZemvoRuntime::signedInUserName();
    const ZemvoCore::RegistrationIdentity identity{self, QStringLiteral("UNUSED"), QString()};
    auto *context = new ZemvoRegisterUserContext(self, password, newPassword, ZemvoAppContext::getDeviceIdentifier(),
                                                 ZemvoAppContext::getDeviceLabel(), false, true, false, false,
                                                 identity, true, 0, false, QString());
    // A failed check must leave this device's keys as they are.
    context->clearKeyOnFailure = false;
    context->setArgument(kArgPassword, password);
    return context;
}
} // namespace

void zemvoMain::slotChangePasswordShow()
{
    m_session = Session::activeSession().get();
}

void zemvoMain::slotChangePasswordStart(QString oldPwd, QString newPwd)
{
    m_dashboard->setChangePasswordInProgress(true);
    if (oldPwd == newPwd) {
        emit signalChangePasswordCompleted(false, tr("The new password must be different from the old password"),
                                           false);
        return;
    }
    if (m_passwordFiles.awaitsWriteFor(newPwd)) {
        finishPasswordFiles(oldPwd);
        return;
    }
    ZemvoRegisterUserContext *context = passwordCheck(oldPwd, newPwd);
    context->setArgument(kArgNewPassword, newPwd);
    connect(context, &ZemvoRegisterUserContext::signalRequestCompleted, this, &zemvoMain::slotChangePWRegCheckDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        emit signalChangePasswordCompleted(false, QStringLiteral("Internal Failure"), false);
    }
}

void zemvoMain::slotChangePWRegCheckDone(ZemvoRegisterUserContext *c)
{
    if (!c)
        return;
    if (!succeeded(c)) {
        emit signalChangePasswordCompleted(false, QStringLiteral("Internal Failure"), false);
        c->deleteLater();
        return;
    }
    const QString oldPassword = c->getArgument(kArgPassword).toString();
    const QString newPassword = c->getArgument(kArgNewPassword).toString();
    QByteArray keyFile = c->registration->storageKeysWithPassword(newPassword);
    QByteArray recovery = c->registration->recoveryWithPassword(newPassword);
    m_passwordFiles.hold(c->registration->deviceSalt(), keyFile, newPassword);
    c->deleteLater();
    auto *change = new ZemvoChangePasswordContext(oldPassword, newPassword, keyFile, recovery, 0);
    wipe(keyFile);
    wipe(recovery);
    m_pendingPasswordChange = change;
    connect(change, &ZemvoChangePasswordContext::signalRequestCompleted, this, &zemvoMain::slotChangePasswordDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(change, false, 0)) {
        m_pendingPasswordChange = nullptr;
        delete change;
        m_passwordFiles.clear();
        emit signalChangePasswordCompleted(false, QStringLiteral("Internal Failure"), false);
    }
}

// The server took the new password: this device's files follow it. Empty
// when both files were replaced, else the text that tells the user.
QString zemvoMain::switchToNewPasswordFiles()
{
    if (m_passwordFiles.write())
        return QString();
    const QString error = tr("There was a problem writing device encryption information");
    qCCritical(lcApp).noquote() << QStringLiteral(": Failed, Error = ") + error;
    return error + QStringLiteral("\n\n")
           + tr("Your new password is already active on the server. Change the password again with the same "
                "passwords to finish the change on this device.");
}

// The same change asked again after the server took it: only this
// device's files are written, once the old ones have proved the current
// password.
void zemvoMain::finishPasswordFiles(const QString &oldPassword)
{
    const Session::Ptr session = Session::activeSession();
    if (!session || session->verifyPasswordWithActiveSession(oldPassword) != 1) {
        emit signalChangePasswordCompleted(false, tr("Incorrect credentials - please try again."), false);
        return;
    }
    const QString error = switchToNewPasswordFiles();
    emit signalChangePasswordCompleted(error.isEmpty(), error, false);
}

void zemvoMain::slotChangePasswordDone(ZemvoChangePasswordContext *c)
{
    if (!c)
        return;
    const bool accepted = succeeded(c);
    bool success = accepted;
    QString message = c->resultText;
    const int code = c->apiStatus;
    if (m_pendingPasswordChange == c) {
        m_pendingPasswordChange = nullptr;
        if (accepted) {
            // The server has the new password: a change whose files could
            // not be written is not done, whatever the server said.
            m_passwordFiles.markAccepted();
            const QString error = switchToNewPasswordFiles();
            if (!error.isEmpty()) {
                success = false;
                message = error;
            }
        } else {
            m_passwordFiles.clear();
        }
    }
    c->deleteLater();
    int attempts = 0;
    if (accepted) {
        if (code != kAttemptsExceeded)
            ZemvoSettings::resetFailedLoginAttempts(*m_userSettings);
    } else if (code == kInvalidCredentials || code == kAttemptsExceeded) {
        attempts = ZemvoSettings::getFailedLoginAttempts(*m_userSettings);
    }
    if (attempts >= kMaxPasswordAttempts || code == kAttemptsExceeded)
        emit signalChangePasswordCompleted(success, tr("Invalid password attempts has been exceeded"), true);
    else
        emit signalChangePasswordCompleted(success, message, false);
}

void zemvoMain::slotTerminateAccountStart(QString password)
{
    const Session::Ptr session = Session::activeSession();
    if (!session || session->verifyPasswordWithActiveSession(password) != 1) {
        showError(tr("Incorrect credentials - please try again."), QString());
        return;
    }
    ZemvoRegisterUserContext *context = passwordCheck(password, password + QStringLiteral("CHANGE"));
    connect(context, &ZemvoRegisterUserContext::signalRequestCompleted, this,
            &zemvoMain::slotTerminateAccountRegCheckDone, Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0))
        delete context;
}

void zemvoMain::slotTerminateAccountRegCheckDone(ZemvoRegisterUserContext *regCtx)
{
    if (!regCtx)
        return;
    regCtx->deleteLater();
    if (!succeeded(regCtx))
        return;
    const QString password = regCtx->getArgument(kArgPassword).toString();
    QByteArray recovery = regCtx->registration->recoveryWithPassword(password + QStringLiteral("CHANGE"));
    auto *terminate = new ZemvoTerminateAccountContext(password, recovery, 0);
    wipe(recovery);
    connect(terminate, &ZemvoTerminateAccountContext::signalRequestCompleted, this,
            [this](ZemvoTerminateAccountContext *done) {
                done->deleteLater();
                if (succeeded(done)) {
                    slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
                    return;
                }
                showError(tr("Failed to terminate account."), QString());
            },
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(terminate, false, 0))
        delete terminate;
}
