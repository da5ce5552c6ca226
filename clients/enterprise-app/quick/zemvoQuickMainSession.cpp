// The session screens: the application controller decides when a session
// starts or ends and calls these; they switch the window's screens and keep
// the dashboard in step with the login state.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "AnalyticsManager.h"
#include "CallParticipantsModel.h"
#include "DashboardData.h"
#include "EmojiFormatter.h"
#include "IDConnectHelper.h"
#include "QuickResponseHelper.h"
#include "ScreensaverBlocker.h"
#include "Settings.h"

#include <QPointer>
#include "ZemvoImageProvider.h"
#include "ZemvoQuickLog.h"
#include "ZemvoRuntime.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserList.h"

#include <QMetaEnum>
#include <QQmlContext>
#include <QRandomGenerator>

using ZemvoCore::ZemvoRuntime;

void zemvoQuickMain::startSession()
{
    qCDebug(lcQuick).noquote() << "zemvoQuickMain::startSession called!!";
    followSessionWithConnectionCheck(true);
    if (invokeMainWindow("startSession")) {
        // No single sign-on device provisioning can be pending yet: the
        // main controller asked for the new-device greeting when this
        // device's history stays on the account's other devices.
        if (m_newDeviceLogin) {
            qCInfo(lcQuick, "NEW DEVICE: the greeting shows, the history stays on the other devices.");
            invokeMainWindow("sayNewDevice");
        }
        m_newDeviceLogin = false;
    }
    if (m_dashboard && !m_dashboard->loginCompleted())
        m_dashboard->setLoginCompleted(true); // runs loginStateChanged
    m_idConnect->refresh();
}

// The password handed to the migration screen is the single sign-on flow's
// stored one; without that flow none is stored.
void zemvoQuickMain::stopSession(int reason, const QString &statusText)
{
    stopLoginAnimation();
    const QMetaEnum modes = QMetaEnum::fromType<ZemvoLoginMode::Mode>();
    qCInfo(lcQuick).noquote() << QStringLiteral("zemvoQuickMain::stopSession: Reason = ")
                                     + QLatin1String(modes.valueToKey(reason));
    invokeMainWindow("stopSession", {reason, QString(), statusText});
    followSessionWithConnectionCheck(false);
}

void zemvoQuickMain::resetAndShowInitialScreen()
{
    invokeMainWindow("resetAndShowInitialScreen");
    followSessionWithConnectionCheck(false);
}

void zemvoQuickMain::resetAndShowRegistrationSSOScreen(const QString &companyId)
{
    stopLoginAnimation();
    invokeMainWindow("resetAndShowRegistrationSSOScreen", {companyId});
    followSessionWithConnectionCheck(false);
}

void zemvoQuickMain::showLoginScreenWithOTP(bool showOTP)
{
    invokeMainWindow("showLoginScreenWithOTP", {showOTP});
}

void zemvoQuickMain::showRegistrationScreen()
{
    invokeMainWindow("showRegistrationScreen", {false});
}

void zemvoQuickMain::syncingDevice(bool hide, bool showAbortSync)
{
    invokeMainWindow("syncingDevice", {hide, showAbortSync});
}

void zemvoQuickMain::setNewDeviceLogin(bool on)
{
    m_newDeviceLogin = on;
}

void zemvoQuickMain::stopLoginAnimation()
{
    if (m_dashboard)
        m_dashboard->setLoginAnimation(false);
}

void zemvoQuickMain::loginStateChanged()
{
    const bool loggedIn = m_dashboard && m_dashboard->loginCompleted();
    if (loggedIn) {
        if (m_settings) {
            m_emojiFormatter->initRecentlyUsed(m_settings->loadRecentlyUsedEmojis());
            m_quickResponses->setQuickResponses(m_settings->loadQuickResponses());
            loadSpellingWords();
        }
        loadRecentSearches(true);
        followSavedItems(true);
        stopLoginAnimation();
        m_convoActivator->setLoggedIn(true);
        m_convoActivator->activateLandingPage();
        publishProfilePicture();
        m_profilePicPollTimer->start();
        emit m_dashboard->profilePicChanged();
        m_analytics->resume();
        prepareCallWindowAfterNextFrame();
    } else {
        dropSpareCallWindow();
        m_profilePicPollTimer->stop();
        m_convoActivator->setLoggedIn(false);
        loadRecentSearches(false);
        followSavedItems(false);
    }
    // The call participants start from the own user alone.
    if (ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser())
        m_callParticipants->reset(self, self->getServerIDHash(), false);
}

// The own picture goes to the image store under the user's cache key; a new
// one-character suffix makes QML load it again.
void zemvoQuickMain::publishProfilePicture()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    const QString key = self ? self->getProfileCacheKey() : QString();
    if (key.isEmpty())
        return;
    const QImage image = self->getUserImage();
    if (image.isNull())
        return;
    m_imageServer->addImage(key, image);
    const QChar suffix = QChar::fromLatin1(char(QRandomGenerator::global()->generate() & 0xff));
    m_dashboard->setProfilePic(QStringLiteral("image://imageserver/") + key + QLatin1Char('?') + suffix);
    self->imageChanged = false;
}

void zemvoQuickMain::slotServerProfilePicPollTimeout()
{
    if (m_dashboard)
        emit m_dashboard->profilePicChanged();
}

void zemvoQuickMain::createAccount(QString email, QString password)
{
    if (email.isEmpty() || password.isEmpty()) {
        showMessageBox(tr("Please enter all fields."), QString());
        return;
    }
    QMetaObject::invokeMethod(m_mainController, "slotRegisterEnterprise", Q_ARG(QString, email),
                              Q_ARG(QString, password), Q_ARG(QString, QString()), Q_ARG(bool, true),
                              Q_ARG(bool, false), Q_ARG(bool, false), Q_ARG(QString, QString()));
}

void zemvoQuickMain::slotTaskServiceLogin()
{
    ZemvoRuntime::loginTaskService();
}

// The side menu's "do logout" and "do quit" (closing the window sends
// "do quit"). A single sign-on user confirms the log-out first: it ends the
// sign-on session, which the account's other devices share.
void zemvoQuickMain::settingPopupClicked(QString sig)
{
    m_rootContext->setContextProperty(QStringLiteral("usersModelX"), &ZemvoUserList::instance());
    if (sig == QLatin1String("do quit")) {
        slotQuitApp();
        return;
    }
    if (sig != QLatin1String("do logout"))
        return;
    if (m_settings && m_settings->ssoEnabled()) {
        QPointer<zemvoQuickMain> self(this);
        showNewMessageBox(tr("Are you sure? This will log you out from all your devices."), tr("SSO Logout"),
                          {tr("Cancel"), tr("CONFIRM")}, 1, true, QString(), [self](int index) {
                              if (self && index == 1)
                                  self->logoutNow();
                          });
        return;
    }
    logoutNow();
}

void zemvoQuickMain::logoutNow()
{
    m_convoActivator->setLoggedIn(false);
    if (m_dashboard)
        m_dashboard->setProfilePic(QString());
    emit sigLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
}

void zemvoQuickMain::slotQuitApp()
{
    m_convoActivator->setLoggedIn(false);
    if (m_dashboard)
        m_dashboard->setProfilePic(QString());
    m_screensaverBlocker->unblockScreensaver();
    if (m_mainController)
        QMetaObject::invokeMethod(m_mainController, "slotLogout", Q_ARG(bool, true),
                                  Q_ARG(ZemvoLoginMode::Mode, ZemvoLoginMode::LOGIN_NATIVE), Q_ARG(int, 0));
    else
        QCoreApplication::quit();
}
