// Account-level actions of the settings pages and the side menu: devices,
// networks, the password change's result, the own picture, presence, a few
// toggles, raising the window and the drag cursor. Each request is queued
// without auto-delete; its completion handler reports to the dashboard or
// a box and releases it.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "DashboardData.h"
#include "QuickResponseHelper.h"
#include "ScreensaverBlocker.h"
#include "Settings.h"
#include "ZemvoImageProvider.h"
#include "ZemvoQuickLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAccountInfoGetContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoDeviceSuspendContext.h"
#include "ZemvoLinkExternalIDContext.h"
#include "ZemvoVerifyExternalIDContext.h"
#include "ZemvoNetworkJoinContext.h"
#include "ZemvoNetworkRefuseContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserProfileSetContext.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMetaMethod>
#include <QLocale>
#include <QQuickWindow>
#include <QTimeZone>

using Session = ZemvoCore::ZemvoSession;

namespace {

constexpr int kProfilePictureHeight = 200;
constexpr int kNetworkErrorLeave = 61;
// The main controller's state while the account is being suspended.
constexpr int kAppStateSuspending = 10;

bool succeeded(const ZemvoRequestContext *context)
{
    return context->apiStatus == 0 && context->result == 1;
}

} // namespace

// ---- devices ----

QString zemvoQuickMain::deviceLastLoginText(qint64 lastLoginSeconds, const QDateTime &now, const QLocale &locale)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(lastLoginSeconds * 1000).toTimeZone(now.timeZone());
    QString label;
    QString format;
    if (at.date() == now.date() || at.date() == now.date().addDays(-1)) {
        label = at.date() == now.date() ? QCoreApplication::translate("ZemvoUtil", "Today, ")
                                        : QCoreApplication::translate("ZemvoUtil", "Yesterday, ");
        format = locale.timeFormat(QLocale::ShortFormat).toLower();
    } else {
        format = locale.dateTimeFormat(QLocale::ShortFormat);
        if (format.endsWith(QLatin1String("AP")))
            format.replace(format.size() - 2, 2, QStringLiteral("ap"));
    }
    return label + locale.toString(at, format);
}

bool zemvoQuickMain::accountAnswerApplies() const
{
    if (!Session::activeSession())
        return false;
    if (!m_mainController || m_mainController->metaObject()->indexOfMethod("applicationState()") < 0)
        return true;
    int state = 0;
    QMetaObject::invokeMethod(m_mainController, "applicationState", Qt::DirectConnection, Q_RETURN_ARG(int, state));
    return state != kAppStateSuspending;
}

void zemvoQuickMain::slotDeviceRefresh()
{
    auto *context = new ZemvoAccountInfoGetContext(0);
    connect(context, &ZemvoAccountInfoGetContext::signalRequestCompleted, this,
            [this](ZemvoAccountInfoGetContext *done) {
                if (accountAnswerApplies() && m_dashboard) {
                    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
                    const auto devices = ZemvoCore::ZemvoDeviceMan::instance().info().devices;
                    for (const auto &device : devices)
                        emit m_dashboard->deviceAdded(device.appId, device.deviceType, device.deviceId,
                                                      deviceLastLoginText(device.lastLogin, now, m_locale));
                }
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

// The settings page's list of phone numbers, from the account's information.
void zemvoQuickMain::slotIdConnectionsRefresh()
{
    auto *context = new ZemvoAccountInfoGetContext(0);
    connect(context, &ZemvoAccountInfoGetContext::signalRequestCompleted, this,
            [this](ZemvoAccountInfoGetContext *done) {
                if (accountAnswerApplies() && m_dashboard) {
                    for (const auto &slot : ZemvoCore::ZemvoDeviceMan::instance().info().kind2Ids) {
                        if (slot)
                            emit m_dashboard->connectionAdded(slot->text, slot->flag, true);
                    }
                }
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

void zemvoQuickMain::slotIdConnectionRequest(QString phone, bool isRemove)
{
    auto *context = new ZemvoLinkExternalIDContext(kPhoneIdType, phone, isRemove, 0);
    connect(context, &ZemvoLinkExternalIDContext::signalRequestCompleted, this,
            [this](ZemvoLinkExternalIDContext *done) {
                const bool success = done->apiStatus == 0 && done->result == 1;
                if (m_dashboard && done->remove)
                    emit m_dashboard->connectionDeleted(done->externalId, success);
                else if (m_dashboard)
                    emit m_dashboard->connectionAdded(done->externalId, false, success);
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

void zemvoQuickMain::slotVerifyIdConnectionRequest(QString phone, QString code)
{
    auto *context = new ZemvoVerifyExternalIDContext(kPhoneIdType, phone, code, 0);
    connect(context, &ZemvoVerifyExternalIDContext::signalRequestCompleted, this,
            [this](ZemvoVerifyExternalIDContext *done) {
                if (m_dashboard)
                    emit m_dashboard->connectionVerified(done->externalId, done->apiStatus == 0 && done->result == 1);
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

void zemvoQuickMain::slotDeviceSuspend(QString appId)
{
    if (!Session::activeSession())
        return;
    const auto devices = ZemvoCore::ZemvoDeviceMan::instance().info().devices;
    const auto found = std::find_if(devices.cbegin(), devices.cend(),
                                    [&appId](const auto &device) { return device.appId == appId; });
    if (found == devices.cend())
        return;
    const auto device = *found;
    auto *context = new ZemvoDeviceSuspendContext(device.appId, 0);
    connect(context, &ZemvoDeviceSuspendContext::signalRequestCompleted, this,
            [this, device](ZemvoDeviceSuspendContext *done) {
                if (m_dashboard)
                    emit m_dashboard->deviceSuspended(device.appId, device.deviceType + QLatin1Char(' ') + device.deviceId,
                                                      succeeded(done));
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

// Another device of the account asks to sign in: a notice, and a box whose
// APPROVE opens the panel with the code for the new device.
void zemvoQuickMain::slotDeviceAddRequest(bool acceptMsgBackup, bool hideRequest)
{
    if (hideRequest) {
        invokeMainWindow("hideNewMessageBox");
        return;
    }
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "showTrayMsg",
                                  Q_ARG(QString, tr("Did you just sign-in? Your Zemvo account is being used to "
                                                    "sign-in to a new device.")));
    showNewMessageBox(tr("Your Zemvo account is being used to sign-in to a new device."), tr("Did you just sign-in?"),
                      {tr("Deny"), tr("APPROVE")}, 1, true, QString(), [acceptMsgBackup](int index) {
                          if (index == 1 && mainWindow())
                              invokeMainWindow("showAddOtherDeviceScreen", {acceptMsgBackup});
                      });
}

// ---- networks ----

void zemvoQuickMain::slotInviteFromEmail(QString email)
{
    const QString address = email.trimmed().toLower();
    if (address.isEmpty())
        return;
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    if (self && address == self->getUserID().toLower()) {
        qCInfo(lcQuick) << "INVITE FROM EMAIL: can't invite self user";
        return;
    }
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "inviteByEmail", Q_ARG(QString, address));
}

void zemvoQuickMain::slotInviteFromCell(QString cell)
{
    if (!cell.isEmpty() && m_mainController)
        QMetaObject::invokeMethod(m_mainController, "inviteByPhone", Q_ARG(QString, cell));
}

void zemvoQuickMain::slotJoinNetwork(QString id)
{
    auto *context = new ZemvoNetworkJoinContext(id, {}, 0);
    connect(context, &ZemvoNetworkJoinContext::signalRequestCompleted, this, [this, id](ZemvoNetworkJoinContext *done) {
        if (!succeeded(done)) {
            qCInfo(lcQuick).noquote() << "join" << id << "network failed";
            if (done->apiStatus == kNetworkErrorLeave)
                showMessageBox(done->resultText, tr("Leave Network Failed"));
        } else {
            qCInfo(lcQuick).noquote() << "join " + id + " network successful";
            if (m_mainController)
                QMetaObject::invokeMethod(m_mainController, "updateNetworkInfo", Q_ARG(QString, id));
        }
        done->deleteLater();
    });
    if (!queueTaskRequest(context))
        delete context;
}

// Leaving a network is joining network zero, once the password is right.
void zemvoQuickMain::slotLeaveNetwork(QString password)
{
    const Session::Ptr session = Session::activeSession();
    if (session && session->verifyPasswordWithActiveSession(password) == 1)
        slotJoinNetwork(QStringLiteral("0"));
    else
        showMessageBox(tr("Incorrect credentials - please try again."), QString());
}

void zemvoQuickMain::slotRefuseNetwork(QString id)
{
    auto *context = new ZemvoNetworkRefuseContext({id}, 0);
    connect(context, &ZemvoNetworkRefuseContext::signalRequestCompleted, this, [id](ZemvoNetworkRefuseContext *done) {
        qCInfo(lcQuick).noquote() << "refuse" << id << (succeeded(done) ? "network successful" : "network failed");
        done->deleteLater();
    });
    if (!queueTaskRequest(context))
        delete context;
}

void zemvoQuickMain::showNetworkTile(const QString &id, const QString &name, const QString &admin)
{
    const Session::Ptr session = Session::activeSession();
    const bool onNetworkZero = session && session->loginResultValue() == QLatin1String("0");
    invokeMainWindow("showNetworkTile", {id, name, admin, onNetworkZero});
}

void zemvoQuickMain::slotRefreshNetworkInfo()
{
    const Session::Ptr session = Session::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    if (!account || !m_dashboard)
        return;
    m_dashboard->setJoinedNetworkName(account->networkName);
    m_dashboard->setJoinedNetworkAdmin(account->networkAdminEmail);
    if (account->networkImage && !account->networkImage->isNull()) {
        m_imageServer->addImage(QStringLiteral("network_pic"), *account->networkImage);
        m_dashboard->setJoinedNetworkImage(QStringLiteral("image://imageserver/network_pic"));
    } else {
        m_dashboard->setJoinedNetworkImage(QString());
    }
}

// ---- password, picture, presence ----

void zemvoQuickMain::slotChangePasswordResponseHandler(bool success, QString message, bool forceLogout)
{
    Q_UNUSED(forceLogout);
    if (m_dashboard && m_dashboard->changePasswordInProgress())
        m_dashboard->setChangePasswordInProgress(false);
    if (success) {
        if (m_dashboard)
            emit m_dashboard->changePasswordCompleteSuccess();
        showMessageBox(tr("Your password has been changed."), QString());
    } else {
        showMessageBox(message, QString());
    }
}

QImage zemvoQuickMain::profilePictureFrom(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const QRect square = w > h ? QRect((w - h) / 2, 0, h, h) : QRect(0, (h - w) / 2, w, w);
    return image.copy(square).scaledToHeight(kProfilePictureHeight, Qt::SmoothTransformation);
}

void zemvoQuickMain::slotChangeSelfProfilePic()
{
    const QString file = QFileDialog::getOpenFileName(nullptr, tr("Select File"), QDir::homePath(),
                                                      tr("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (!file.isEmpty())
        changeSelfProfilePicFrom(file);
}

// The picture becomes the own one only once the server has taken it; a
// refusal keeps the old one and says so.
void zemvoQuickMain::changeSelfProfilePicFrom(const QString &file)
{
    const QImage loaded(file);
    if (loaded.isNull()) {
        showMessageBox(tr("Unable to load new profile image"), QString());
        return;
    }
    const QImage picture = profilePictureFrom(loaded);
    auto *context = new ZemvoUserProfileSetContext(picture, 0);
    connect(context, &ZemvoUserProfileSetContext::signalRequestCompleted, this,
            [this, picture](ZemvoUserProfileSetContext *done) {
                if (succeeded(done)) {
                    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser()) {
                        self->setUserImage(&picture);
                        self->notifyChanged(true);
                        slotUserChanged(self);
                    }
                } else {
                    qCInfo(lcQuick).noquote() << "PROFILE PICTURE: the server refused the new picture:"
                                              << done->resultText;
                    showMessageBox(tr("Unable to save new profile image"), QString());
                }
                done->deleteLater();
            });
    if (!queueTaskRequest(context))
        delete context;
}

void zemvoQuickMain::slotEnablePresence(bool flag)
{
    sendPresence(flag ? SwitchboardMessage_Presence_Status_ACTIVE : SwitchboardMessage_Presence_Status_DISABLED);
}

void zemvoQuickMain::slotPresenceState(int status)
{
    if (m_settings && m_settings->isPresenceEnabled())
        sendPresence(status);
}

void zemvoQuickMain::sendPresence(int status)
{
    if (m_presenceSink)
        m_presenceSink(status);
    else
        ZemvoCore::ZemvoRuntime::setPresenceStatus(SwitchboardMessage_Presence_Status(status));
}

// ---- toggles ----

void zemvoQuickMain::slotToggleFriendFinder(bool enabled)
{
    qCDebug(lcQuick) << "slotToggleFriendFinder: got friend finder click" << enabled;
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "updateFriendFinder", Q_ARG(bool, enabled));
}

void zemvoQuickMain::slotToggleUseMacContacts(bool enabled)
{
    qCDebug(lcQuick) << "slotToggleFriendFinder: got use mac contacts click" << enabled;
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "updateUseMacContacts", Q_ARG(bool, enabled));
}

void zemvoQuickMain::slotTurnOnAutoLogin(QString password)
{
    if (!m_settings)
        return;
    const Session::Ptr session = Session::activeSession();
    if (session && session->verifyPasswordWithActiveSession(password) == 1)
        m_settings->setAutoLoginEnabled(true);
    else
        emit m_settings->isAutoLoginEnabledChanged(true, true, tr("Incorrect credentials - please try again."),
                                                   QString());
}

void zemvoQuickMain::slotForceZOAChanged()
{
    if (m_settings && EnvironmentMgr::instance())
        m_settings->setForceZOA(EnvironmentMgr::instance()->forceZOA());
}

void zemvoQuickMain::slotRandomizeDomainsChanged()
{
    if (m_settings && EnvironmentMgr::instance())
        m_settings->setRandomizeDomains(EnvironmentMgr::instance()->randomizeDomains());
}

void zemvoQuickMain::slotQuickResponsesChanged()
{
    if (!EnvironmentMgr::instance())
        return;
    const QStringList responses = EnvironmentMgr::instance()->quickResponses();
    m_quickResponses->setQuickResponses(responses);
    if (m_settings)
        m_settings->saveQuickResponses(responses);
}

// ---- window ----

// Out of the minimised state, shown, raised and activated: the desktop
// brings it to the front.
void zemvoQuickMain::slotRaise()
{
    QQuickWindow *window = mainWindow();
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

void zemvoQuickMain::slotShowHorizontalDraggingCursor(bool show)
{
    if (show && !m_overrideCursor) {
        m_overrideCursor = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
}
