// Message boxes, popups, toasts and desktop notices: native values become
// QVariant arguments of a main-window function; an answer comes back
// through a ModalMessageCallbackWrapper.
#include "zemvoQuickMain.h"

#include "ATORegistrationHelper.h"
#include "ActiveConvoController.h"
#include "CallParticipantsModel.h"
#include "CallQmlController.h"
#include "DashboardData.h"
#include "ModalMessageCallbackWrapper.h"
#include "ConvoItem.h"
#include "ZemvoConvo.h"
#include "ZemvoInbox.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"

#include <QQmlContext>
#include <QRegularExpression>

namespace {

// A plain text as the markup the window's boxes show: escaped, so a name or
// a server's text can never format the box or fetch anything, with its
// line breaks kept.
QString plainBoxText(const QString &text)
{
    QString markup = text.toHtmlEscaped();
    markup.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return markup;
}

// Invalid (undefined in QML) without a callback; the wrapper is made only
// when there is a window to hand it to.
QVariant callbackArgument(std::function<void(int)> callback, std::function<void()> dismissed = {})
{
    if (!callback && !dismissed)
        return QVariant();
    return QVariant::fromValue(new ModalMessageCallbackWrapper(std::move(callback), std::move(dismissed)));
}

} // namespace

void zemvoQuickMain::showMessageBox(const QString &msg, const QString &title, const QVariantList &buttons,
                                    std::function<void(int)> callback, bool forceDialog,
                                    std::function<void()> dismissed)
{
    showMarkupMessageBox(plainBoxText(msg), title, buttons, std::move(callback), forceDialog, std::move(dismissed));
}

void zemvoQuickMain::showMarkupMessageBox(const QString &markup, const QString &title, const QVariantList &buttons,
                                          std::function<void(int)> callback, bool forceDialog,
                                          std::function<void()> dismissed)
{
    if (!mainWindow())
        return;
    invokeMainWindow("showMessageBox", {markup, title, buttons,
                                        callbackArgument(std::move(callback), std::move(dismissed)), forceDialog});
}

// The two maximum widths stay undefined, so the box has no limit.
void zemvoQuickMain::showNewMessageBox(const QString &msg, const QString &title, const QVariantList &buttons,
                                       int primaryIndex, bool alignCenter, const QString &titleColor,
                                       std::function<void(int)> callback)
{
    if (!mainWindow())
        return;
    invokeMainWindow("showNewMessageBox", {plainBoxText(msg), title, buttons, primaryIndex, callbackArgument(std::move(callback)),
                                           QVariant(), QVariant(), alignCenter, titleColor});
}

void zemvoQuickMain::showPopupMessageBox(const QString &msg, const QString &title)
{
    invokeMainWindow("showPopupMessageBox", {plainBoxText(msg), title});
}

void zemvoQuickMain::updatePopupMessageBox(const QString &msg, const QString &title)
{
    invokeMainWindow("updatePopupMessageBox", {plainBoxText(msg), title});
}

void zemvoQuickMain::hidePopupMessageBox()
{
    invokeMainWindow("hidePopupMessageBox");
}

void zemvoQuickMain::showGetProxySettingsMessageBox(const QString &userName, const QString &password)
{
    invokeMainWindow("showGetProxySettingsMessageBox", {userName, password});
}

void zemvoQuickMain::setATORegistrationHelper(ATORegistrationHelper *helper)
{
    m_atoHelper = helper;
    m_rootContext->setContextProperty(QStringLiteral("atoRegistrationHelper"), helper);
}

// The pending registration's user hash and device id come from the account
// takeover helper; both are empty without one.
void zemvoQuickMain::showATOEntryScreen(const QString &userId, const QString &password)
{
    if (m_dashboard)
        m_dashboard->setLoginAnimation(false);
    const QString notice = tr("We sent a notification with a verification code to your active devices.")
                           + QStringLiteral("\n\n") + tr("Open the app on this device and get the code to proceed.");
    const QString userIdHash = m_atoHelper ? m_atoHelper->userIdHash() : QString();
    const QString deviceId = m_atoHelper ? m_atoHelper->deviceId() : QString();
    // The registration waiting for the code keeps the password; the window
    // never holds it.
    Q_UNUSED(password);
    m_takeoverUserId = userId;
    invokeMainWindow("showATOEntryScreen", {userId, QString(), notice, userIdHash, deviceId});
}

void zemvoQuickMain::slotSubmitTakeoverCode(QString code)
{
    code.remove(QRegularExpression(QStringLiteral("\\s")));
    if (code.isEmpty() || !m_mainController || !m_atoHelper || !m_atoHelper->pendingRegistration())
        return;
    if (m_dashboard)
        m_dashboard->setLoginAnimation(true);
    QMetaObject::invokeMethod(m_mainController, "slotRegisterEnterprise", Q_ARG(QString, m_takeoverUserId),
                              Q_ARG(QString, QString()), Q_ARG(QString, QString()), Q_ARG(bool, false),
                              Q_ARG(bool, true), Q_ARG(bool, false), Q_ARG(QString, code));
}

void zemvoQuickMain::slotShowError(QString msg)
{
    qCDebug(lcQuick).noquote() << msg;
    showMessageBox(msg, QString());
}

// The error text is the title, the detail the message.
void zemvoQuickMain::slotShowErrorDetail(QString errorMsg, QString detailMsg)
{
    invokeMainWindow("showErrorDetail", {detailMsg, QString(), errorMsg, QVariantList(), QVariant()});
}

void zemvoQuickMain::slotNotifyDesktop(QtMsgType severity, QString msg, QString title, QString originator)
{
    Q_UNUSED(severity);
    Q_UNUSED(originator);
    showNewMessageBox(tr(msg.toUtf8().constData()), title, {}, 0, true, QString());
}

// Toasts live in the call window; its controller shows them.
void zemvoQuickMain::showTimeredToast(QString message)
{
    emit m_callParticipants->controller()->signalTimeredToast(QString(), message);
}

void zemvoQuickMain::showGeneralToast(QString message)
{
    emit m_callParticipants->controller()->signalPersistantToast(message);
}

void zemvoQuickMain::hideGeneralToast()
{
    emit m_callParticipants->controller()->signalHideToast();
}

void zemvoQuickMain::onSuspendedAccount(bool deviceIsSuspended)
{
    emit sigLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
    if (deviceIsSuspended)
        showMessageBox(tr("Your device is currently suspended. If you feel this is an error, please contact your "
                          "administrator."),
                       tr("Suspended device"));
    else
        showMessageBox(tr("Your account is currently suspended. If you feel this is an error, please contact your "
                          "administrator."),
                       tr("Suspended account"));
}

// The tray and the desktop notice belong to the application controller,
// reached by name; a null message only refreshes the badge.
void zemvoQuickMain::updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message)
{
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "updateTrayAndNotify", Q_ARG(bool, newMessage),
                                  Q_ARG(ZemvoCore::ZemvoMessage *, message));
}

// No notice (and no tray refresh) for a message of the conversation on
// screen while the window is active.
void zemvoQuickMain::showInboxNotification(ZemvoCore::ZemvoInbox *inbox)
{
    if (!m_mainController || !m_dashboard || !m_dashboard->loginCompleted())
        return;
    const bool loggedIn = m_convoActivator->loggedIn();
    if (!inbox) {
        updateTrayAndNotify(false, nullptr);
    } else {
        const QPointer<ConvoItem> current = m_convoActivator->currentItem();
        ZemvoCore::ZemvoConvo *convo = current ? current->getConvo() : nullptr;
        const bool onScreen = convo && inbox->vGroupID == convo->vGroupID && m_mainWindowActive;
        if (!onScreen && loggedIn)
            updateTrayAndNotify(true, inbox);
    }
    if (loggedIn)
        checkForUnverified();
}

// Raised when a call or meeting cannot start because the single sign-on
// session ran out: whatever the answer, the push channel signs out and the
// controller logs out for a fresh sign-in.
void zemvoQuickMain::showSSOSessionExpired()
{
    showNewMessageBox(tr("Please re-authenticate."), tr("SSO Session Expired"), {}, 0, true, QString(),
                      [this](int) {
                          ZemvoCore::ZemvoRuntime::logoutSwitchboard(false);
                          emit sigLogout(false, ZemvoLoginMode::LOGIN_SSO_EXPIRED, 0);
                      });
}
