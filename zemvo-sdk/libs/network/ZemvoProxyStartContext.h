#pragma once

#include "ZemvoRequestContext.h"

// The local job that starts the open-access proxy on the task thread, so
// the user interface never waits for the tunnel. The caller's three wishes
// come back unchanged in signalProxyStatus, with whether the proxy started
// and, when it did not, the proxy manager's status text.
class ZemvoProxyStartContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoProxyStartContext(const QString &proxyConfig, bool doHealthCheck, bool forceZOA, bool restartServices);

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override;
    bool executeJob() override;

    QString proxyConfig;
    bool doHealthCheck = false;
    bool forceZOA = false;
    bool restartServices = false;

signals:
    void signalProxyStatus(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                           const QString &proxyStatusText);
    void signalRequestCompleted(ZemvoProxyStartContext *context);
};
