// The single sign-on side of the application controller: the work flow's
// sign-on page opens in the window's web view, its errors are shown, and a
// finished sign-on signs the account in with the provider's tokens. The
// account then starts from its cached keys, as the provider's session is
// its only credential.
#include "zemvoMain.h"

#include "Branding.h"
#include "Settings.h"
#include "ZemvoAppLog.h"
#include "ZemvoOIDCWorkFlow.h"
#include "zemvoQuickMain.h"

#include "ZemvoSettings.h"

void zemvoMain::connectSingleSignOn()
{
    m_oidcWorkFlow->setWrongAddressText(&Branding::wrongSsoEmailText);
    connect(m_oidcWorkFlow, &ZemvoOIDCWorkFlow::signalOpenUrl, this, [this](const QUrl &url, const QString &redirect) {
        if (m_quickMain)
            m_quickMain->slotGotoUrl(url, redirect);
    });
    connect(m_oidcWorkFlow, &ZemvoOIDCWorkFlow::signalSSOError, this,
            [this](const QString &title, const QString &text) {
                callFrontController("resetAndShowInitialScreen");
                showError(text, title);
            });
    connect(m_oidcWorkFlow, &ZemvoOIDCWorkFlow::signalSSOCheckEmail, this, [this](const QString &userName) {
        callFrontController("showCheckEmailScreen", {userName, true});
    });
    connect(m_oidcWorkFlow, &ZemvoOIDCWorkFlow::signalSSOLogin, this,
            [this](const QString &companyId, const QString &userName, const QString &accessToken,
                   const QString &refreshToken, const QString &idToken, bool isMigration) {
                qCInfo(lcApp, "SSO SIGN-ON: signing the account in.");
                ZemvoSettings::setSsoNetworkId(*m_userSettings, companyId);
                ZemvoSettings::setAutoLogin(*m_userSettings, true);
                QString password = isMigration ? m_oidcWorkFlow->takeMigrationPassword() : QString();
                slotLoginStart(userName, password, QString(), QStringLiteral("single sign-on"), accessToken,
                               refreshToken, idToken, isMigration);
                password.fill(QChar(0));
            });
}
