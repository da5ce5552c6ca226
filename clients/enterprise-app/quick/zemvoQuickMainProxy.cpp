// The box that tells the user the open-access proxy did not start and lets
// them retry, go on without it, reset or quit.
#include "zemvoQuickMain.h"

#include "ServerModel.h"
#include "ZemvoQuickLog.h"

#include "ZemvoSession.h"
#include "ZemvoSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlContext>
#include <QSettings>

void zemvoQuickMain::setServerModel(ServerModel *model)
{
    m_serverModel = model;
    m_rootContext->setContextProperty(QStringLiteral("serverModel"), model);
    createConnectionMonitor(model);
}

zemvoQuickMain::ZOAProxyErrorBox zemvoQuickMain::zoaProxyErrorBox(bool restartConfiguration, bool forced,
                                                                  bool configured, const QString &proxyStatusText)
{
    ZOAProxyErrorBox box;
    if (restartConfiguration) {
        box.text = forced ? tr("Zemvo Open Access is having trouble starting. ZOA is required for your network, so "
                               "enterprise client configuration needs to be restarted.")
                          : tr("Zemvo Open Access is having trouble starting, so enterprise client configuration "
                               "needs to be restarted.");
        box.buttons = QVariantList{tr("RESTART CONFIGURATION")};
        box.answers = {ZOARestartConfiguration};
    } else if (configured && forced) {
        box.text = tr("Zemvo Open Access is having trouble starting. ZOA is required for your network. Try "
                      "refreshing your connection by clicking refresh below, or only if you feel this condition is "
                      "unrecoverable, you may reset your application. If problems persist, please contact your "
                      "administrator.");
        box.buttons = QVariantList{tr("REFRESH"), tr("RESET APP"), tr("QUIT")};
        box.answers = {ZOARefresh, ZOAResetApp, ZOAQuit};
    } else if (configured) {
        box.text = tr("Zemvo Open Access is having trouble starting. Try refreshing your connection by clicking "
                      "refresh below, or please click continue to use your standard network connection without "
                      "Zemvo Open Access. If problems persist, please contact your administrator.");
        box.buttons = QVariantList{tr("REFRESH"), tr("CONTINUE")};
        box.answers = {ZOARefresh, ZOAContinue};
    } else if (forced) {
        box.text = tr("Zemvo Open Access is having trouble starting, only if you feel this condition is "
                      "unrecoverable, you may reset your application. If problems persist, please contact your "
                      "administrator.");
        box.buttons = QVariantList{tr("RESET APP"), tr("QUIT")};
        box.answers = {ZOAResetApp, ZOAQuit};
    } else {
        box.text = tr("Zemvo Open Access is having trouble starting, please click continue to use your standard "
                      "network connection without Zemvo Open Access. If problems persist, please contact your "
                      "administrator.");
        box.buttons = QVariantList{tr("CONTINUE")};
        box.answers = {ZOAContinue};
    }
    const QString detail = !proxyStatusText.isEmpty() ? proxyStatusText
        : configured                                  ? tr("Unknown error.")
                                                      : tr("Configuration from server is either invalid or empty.");
    // The proxy's own words, inside our markup: escaped.
    box.text += QStringLiteral("<br><br><b>%1</b> %2").arg(tr("ZOA Error:"), detail.toHtmlEscaped());
    return box;
}

void zemvoQuickMain::showZOAProxyError(bool doHealthCheck, bool forceZOA, bool restartServices,
                                       const QString &proxyStatusText, QObject *receiver, const char *receiverSlot,
                                       bool restartConfiguration)
{
    const bool forced = m_serverList && ZemvoSettings::getForceZOA(*m_serverList);
    const bool configured = m_serverModel && m_serverModel->isZOAProxyConfigured();
    const ZOAProxyErrorBox box = zoaProxyErrorBox(restartConfiguration, forced, configured, proxyStatusText);
    // The box keeps its own copy of what its answer needs: it may be
    // answered long after this caller has returned.
    ZOAProxyRetry retry;
    retry.doHealthCheck = doHealthCheck;
    retry.forceZOA = forceZOA;
    retry.restartServices = restartServices;
    retry.receiver = receiver;
    retry.receiverSlot = QByteArray(receiverSlot ? receiverSlot : "");
    retry.hadSession = bool(ZemvoCore::ZemvoSession::activeSession());
    presentZOAProxyError(box, retry);
}

bool zemvoQuickMain::dismissalRefreshes(const ZOAProxyErrorBox &box)
{
    return box.answers.contains(ZOARefresh);
}

// Only a button acts; Escape refreshes where the box offers it and
// otherwise brings the box back, since the client cannot go on without an
// answer.
void zemvoQuickMain::presentZOAProxyError(const ZOAProxyErrorBox &box, const ZOAProxyRetry &retry)
{
    const QPointer<zemvoQuickMain> self(this);
    const auto answered = [self, retry, box](int index) {
        if (!self)
            return;
        if (index >= 0 && index < box.answers.size())
            self->answerZOAProxyError(retry, box.answers.at(index));
        else
            self->presentZOAProxyError(box, retry);
    };
    const auto dismissed = [self, retry, box] {
        if (!self)
            return;
        if (dismissalRefreshes(box))
            self->answerZOAProxyError(retry, ZOARefresh);
        else
            self->presentZOAProxyError(box, retry);
    };
    showMarkupMessageBox(box.text, tr("Zemvo Open Access Status"), box.buttons, answered, true, dismissed);
}

void zemvoQuickMain::answerZOAProxyError(const ZOAProxyRetry &retry, ZOAProxyAnswer answer)
{
    switch (answer) {
    case ZOARestartConfiguration:
        // The next start configures the client afresh; nothing else here.
        QMetaObject::invokeMethod(m_mainController, "clearSettingsStores", Qt::DirectConnection);
        break;
    case ZOARefresh:
        // The controller takes it directly, while the slot text still lives.
        emit sigZOAStartProxyOption(retry.doHealthCheck, retry.forceZOA, retry.restartServices, retry.receiver.data(),
                                    retry.receiverSlot.constData());
        break;
    case ZOAResetApp:
    case ZOAContinue:
        QMetaObject::invokeMethod(m_mainController, "slotZOAResetOrContinueOption", Qt::QueuedConnection,
                                  Q_ARG(bool, retry.forceZOA));
        break;
    case ZOAQuit:
        if (!retry.hadSession) {
            if (m_quitApplication)
                m_quitApplication();
            else
                QCoreApplication::quit();
        }
        else
            emit sigLogout(true, ZemvoLoginMode::LOGIN_NATIVE, 0);
        break;
    }
}
