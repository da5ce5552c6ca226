#include "ZemvoProxyStartContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoProxyMgr.h"

#include <QDebug>

ZemvoProxyStartContext::ZemvoProxyStartContext(const QString &config, bool healthCheck, bool force, bool restart)
    : ZemvoRequestContext(ZemvoRequestType::ZoaProxyStart, 0)
    , proxyConfig(config)
    , doHealthCheck(healthCheck)
    , forceZOA(force)
    , restartServices(restart)
{
    qRegisterMetaType<ZemvoProxyStartContext *>("ZemvoProxyStartContext*");
}

bool ZemvoProxyStartContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoProxyStartContext::executeJob()
{
    bool started = false;
    ZemvoProxyMgr *manager = ZemvoProxyMgr::instance();
    if (!manager) {
        resultText = tr("Proxy not allocated in Zemvo runtime.");
        apiStatus = -1;
    } else if (!manager->startProxy(proxyConfig)) {
        resultText = manager->getStatusText();
        apiStatus = -1;
    } else {
        started = true;
    }
    if (!started)
        qCWarning(lcNetwork).noquote() << kindName() + ": " + resultText;
    emit signalProxyStatus(doHealthCheck, forceZOA, restartServices, started, resultText);
    emit signalRequestCompleted(this);
    return started;
}
