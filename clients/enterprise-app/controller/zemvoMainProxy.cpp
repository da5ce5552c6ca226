// The application controller's side of the open-access proxy: starting it
// on the task thread with the network services logged out, resuming the
// caller's step when it is up or has failed, stopping it, and the boxes
// that tell the user when it could not start.
#include "zemvoMain.h"

#include "DashboardData.h"
#include "ServerModel.h"
#include "Settings.h"
#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoProxyCredentials.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoProxyStartContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"

#include <QMetaMethod>

#include <algorithm>
#include <iterator>

using ZemvoCore::ZemvoRuntime;

namespace {

// The steps that may resume after a proxy start. The receiver's slot comes
// as text, so only these names are ever called by it.
const char *const kResumableSlots[] = {"slotFinishInit", "slotFinishNetworkConfig", "slotBootStrapDone"};

constexpr int kLogoutReasonProxy = 1;

// "1slotFinishInit(bool,bool,bool,bool,const QString&)" -> "slotFinishInit":
// the code digit dropped, the part before "(" kept.
QByteArray slotName(const char *signature)
{
    QByteArray name(signature ? signature : "");
    if (!name.isEmpty() && name.at(0) >= '0' && name.at(0) <= '9')
        name.remove(0, 1);
    const int paren = name.indexOf('(');
    return paren < 0 ? name : name.left(paren);
}

// The receiver's resumable slot of that name taking the five status values;
// invalid for any other name or signature.
QMetaMethod resumableSlot(const QObject *receiver, const QByteArray &name)
{
    if (!receiver)
        return QMetaMethod();
    const auto allowed = std::find_if(std::begin(kResumableSlots), std::end(kResumableSlots),
                                      [&name](const char *candidate) { return name == candidate; });
    if (allowed == std::end(kResumableSlots))
        return QMetaMethod();
    const QByteArray signature = QMetaObject::normalizedSignature(name + "(bool,bool,bool,bool,QString)");
    const QMetaObject *meta = receiver->metaObject();
    const int index = meta->indexOfSlot(signature.constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

bool hasActiveSession() { return bool(ZemvoCore::ZemvoSession::activeSession()); }

} // namespace

void zemvoMain::slotZOAStartProxyOption(bool doHealthCheck, bool forceZOA, bool restartServices,
                                        QObject *proxySignalReceiver, const char *proxySignalReceiverSlot)
{
    const QByteArray name = slotName(proxySignalReceiverSlot);
    const QMetaMethod resume = resumableSlot(proxySignalReceiver, name);
    if (proxySignalReceiver && !name.isEmpty() && !resume.isValid()) {
        qCWarning(lcApp).noquote() << "ZOA PROXY START: refusing to resume with the slot" << QString::fromLatin1(name);
        return;
    }
    if (startZOAProxy(doHealthCheck, forceZOA, proxySignalReceiver, proxySignalReceiverSlot, restartServices)) {
        if (m_quickMain)
            m_quickMain->showPopupMessageBox(tr("Please Wait"), tr("Starting Zemvo Open Access"));
        return;
    }
    if (resume.isValid()) {
        resume.invoke(proxySignalReceiver, Qt::QueuedConnection, Q_ARG(bool, doHealthCheck), Q_ARG(bool, forceZOA),
                      Q_ARG(bool, restartServices), Q_ARG(bool, false), Q_ARG(QString, QString()));
    }
}

bool zemvoMain::startZOAProxy(bool doHealthCheck, bool forceZOA, QObject *receiver, const char *receiverSlot,
                              bool restartServices)
{
    const bool enabled = ZemvoSettings::getEnableProxy(*m_userSettings);
    const QString configuration = ZemvoSettings::getProxyConfig(*m_serverList);
    if (!(enabled || forceZOA) || configuration.isEmpty()) {
        qCInfo(lcApp).noquote() << "ZOA PROXY START: Proxy " + QString(enabled ? "enabled" : "disabled.");
        qCInfo(lcApp).noquote() << "ZOA PROXY START: Proxy configuration "
                                       + QString(configuration.isEmpty() ? "not found." : "found.");
        return false;
    }
    if (!enabled && m_preferences)
        m_preferences->setEnableZOAProxy(true);
    stopRuntimeServices(kLogoutReasonProxy);
    auto *context = new ZemvoProxyStartContext(configuration, doHealthCheck, forceZOA, restartServices);
    context->localJob = true;
    const QMetaMethod resume = resumableSlot(receiver, slotName(receiverSlot));
    if (resume.isValid()) {
        connect(context, QMetaMethod::fromSignal(&ZemvoProxyStartContext::signalProxyStatus), receiver, resume,
                Qt::QueuedConnection);
    }
    connect(context, &ZemvoProxyStartContext::signalRequestCompleted, this, &zemvoMain::slotZOAProxyStartDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        // No task service to run it: the step resumes as for a failed start.
        context->resultText = tr("Proxy not allocated in Zemvo runtime.");
        context->apiStatus = -1;
        emit context->signalProxyStatus(doHealthCheck, forceZOA, restartServices, false, context->resultText);
        emit context->signalRequestCompleted(context);
    }
    return true;
}

// After the network configuration: a proxy the network now forces is
// started, a running one whose configuration changed is restarted, and one
// the network no longer configures is stopped; the configuration step
// resumes once the proxy is up or has failed.
void zemvoMain::reconcileZOAProxy()
{
    const bool restartServices = !m_databaseLoadPending;
    EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr();
    const bool running = proxy && proxy->isRunning();
    const char *resume = "1slotFinishNetworkConfig(bool,bool,bool,bool,const QString&)";
    if (env && env->forceZOA()) {
        m_preferences->setForceZOA(true);
        m_preferences->setEnableZOAProxy(true);
        if (!running) {
            showZOAStatus(tr("Your Administrator has required Zemvo Open Access (ZOA) for your network, we need to "
                             "start ZOA now."));
            slotZOAStartProxyOption(false, m_preferences->forceZOA(), restartServices, this, resume);
            return;
        }
    } else {
        m_preferences->setForceZOA(false);
    }
    if (!running || !m_serverModel->needZOAProxyRestart()) {
        slotFinishNetworkConfig(false, m_preferences->forceZOA(), restartServices, running, QString());
        return;
    }
    haltZOAProxy();
    if (m_serverModel->isZOAProxyConfigured()) {
        showZOAStatus(tr("Your Administrator has updated your ZOA configuration, we need to restart ZOA now."));
        slotZOAStartProxyOption(false, m_preferences->forceZOA(), restartServices, this, resume);
        return;
    }
    restartServicesAndRelogin();
    m_serverModel->clearZOAProxyRestart(true, true);
    showZOAStatus(tr("Your Administrator has disabled ZOA on your network, we need to stop ZOA now."));
    m_preferences->setEnableZOAProxy(false);
    slotFinishNetworkConfig(false, m_preferences->forceZOA(), restartServices, false, QString());
}

void zemvoMain::showZOAStatus(const QString &text)
{
    if (m_quickMain)
        m_quickMain->showMessageBox(text, tr("Zemvo Open Access Status"));
}

void zemvoMain::slotZOAProxyStartDone(ZemvoProxyStartContext *context)
{
    if (!context)
        return;
    const bool started = context->apiStatus == 0 && context->result == 1;
    if (started) {
        if (context->restartServices)
            restartServicesAndRelogin();
        m_serverModel->clearZOAProxyRestart(true, context->doHealthCheck);
    } else if (context->restartServices && !context->forceZOA) {
        restartServicesAndRelogin();
    }
    context->deleteLater();
}

void zemvoMain::stopZOAProxy(bool restart)
{
    ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr();
    // A proxy still starting is stopped too: its start then ends without
    // bringing the tunnel or the application proxy up.
    if (!proxy || !(proxy->isRunning() || proxy->isStarting()))
        return;
    haltZOAProxy();
    if (!restart)
        return;
    restartServicesAndRelogin();
    m_serverModel->clearZOAProxyRestart(true, true);
}

void zemvoMain::haltZOAProxy()
{
    stopRuntimeServices(kLogoutReasonProxy);
    if (ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr())
        proxy->stopProxy(false);
}

void zemvoMain::setBootstrapProxyConfig(int version, const QString &proxyConfig)
{
    m_serverList->setValue(QStringLiteral("proxycfg"), proxyConfig);
    m_serverList->sync();
    ZemvoSettings::setRuziProxyConfigVersion(*m_serverList, version);
    m_serverModel->setIsZOAProxyConfigured();
}

void zemvoMain::slotZOAResetOrContinueOption(bool forceZOA)
{
    if (forceZOA) {
        slotResetDevice();
        return;
    }
    if (hasActiveSession())
        return;
    ZemvoRuntime::loginTaskService();
    autoLogin();
}

// The stored password is never handed back to the window: the box asks for
// it again.
void zemvoMain::slotNeedProxySettings()
{
    qCInfo(lcApp, "NEED TO GET PROXY SETTINGS");
    if (m_quickMain)
        m_quickMain->showGetProxySettingsMessageBox(ZemvoProxyCredentials::userName(), QString());
}

void zemvoMain::slotProxyCredentialsGiven(const QString &userName, const QString &password)
{
    ZemvoProxyCredentials::set(userName, password);
    if (!m_proxyRetry || userName.isEmpty())
        return;
    const std::unique_ptr<ProxyRetry> retry = std::move(m_proxyRetry);
    qCInfo(lcApp, "PROXY CREDENTIALS GIVEN: the registration starts again.");
    m_dashboard->setLoginAnimation(true);
    slotRegisterEnterprise(retry->userName, retry->password, QStringLiteral("UNUSED"), false, true, false,
                           retry->code);
}

bool zemvoMain::proxyStepPassed(bool proxyNeeded, bool doHealthCheck, bool forceZOA, bool restartServices,
                                bool proxyStarted, const QString &proxyStatusText, const char *resumeSlot)
{
    if (m_quickMain)
        m_quickMain->hidePopupMessageBox();
    if (!proxyNeeded || proxyStarted)
        return true;
    if (m_quickMain)
        m_quickMain->showZOAProxyError(doHealthCheck, forceZOA, restartServices, proxyStatusText, this, resumeSlot,
                                       false);
    return false;
}

// The proxy checks that come first after the network configuration step;
// false when the step ends here (the error box takes over).
bool zemvoMain::checkProxyAfterNetworkConfig(bool doHealthCheck, bool forceZOA, bool restartServices,
                                             bool proxyStarted, const QString &proxyStatusText)
{
    if (!proxyStepPassed(ZemvoSettings::getForceZOA(*m_serverList), doHealthCheck, forceZOA, restartServices,
                         proxyStarted, proxyStatusText, "1slotFinishNetworkConfig(bool,bool,bool,bool,const QString&)"))
        return false;
    if (!proxyStarted && !m_firstConfiguration && ZemvoSettings::getEnableProxy(*m_userSettings) && m_quickMain) {
        const QString detail = proxyStatusText.isEmpty() ? tr("Configuration from server is either invalid or empty.")
                                                         : proxyStatusText;
        m_quickMain->showMarkupMessageBox(
            tr("There is a problem with your network's Zemvo Open Access configuration. Please contact your "
               "administrator. Your device will continue to work on your normal network connection.")
                + QStringLiteral("<br><br><b>%1</b> %2").arg(tr("ZOA Error:"), detail.toHtmlEscaped()),
            tr("Zemvo Open Access Status"));
    }
    return true;
}
