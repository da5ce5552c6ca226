// The enterprise configuration flow and the server reachability check as
// the window sees them: the flow's rows and its root-context name, and the
// check that the sign-in screens read.
#include "zemvoQuickMain.h"

#include "NetworkConnectionMonitor.h"
#include "ZemvoEnterpriseWorkFlow.h"

#include <QQmlContext>

void zemvoQuickMain::setEnterpriseWorkFlow(ZemvoEnterpriseWorkFlow *flow)
{
    m_enterpriseFlow = flow;
    m_rootContext->setContextProperty(QStringLiteral("zemvoEnterpriseWorkFlow"), flow);
    if (!flow)
        return;
    connect(flow, &ZemvoEnterpriseWorkFlow::signalShowPasswordScreen, this,
            [this](int attempts) { invokeMainWindow("showEnterpriseNetworkConfigScreen", {attempts}); });
    connect(flow, &ZemvoEnterpriseWorkFlow::signalShowRegistrationScreen, this, [this] {
        hidePopupMessageBox();
        invokeMainWindow("registrationComplete");
        showRegistrationScreen();
    });
}

void zemvoQuickMain::createConnectionMonitor(ServerModel *servers)
{
    if (m_connectionMonitor)
        return;
    m_connectionMonitor = new NetworkConnectionMonitor(servers, this);
    m_connectionMonitor->setup();
    m_rootContext->setContextProperty(QStringLiteral("netConnectionMon"), m_connectionMonitor);
}

void zemvoQuickMain::startConnectionCheck()
{
    if (m_connectionMonitor)
        m_connectionMonitor->startChecking();
}

void zemvoQuickMain::followSessionWithConnectionCheck(bool inSession)
{
    if (m_connectionMonitor)
        m_connectionMonitor->setSessionActive(inSession);
}
