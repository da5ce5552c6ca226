#pragma once

#include "ZemvoRequestContext.h"

class EnvironmentMgr;
class QSettings;

// Fetches the network's server hosts, pinned certificates, voice and video
// hosts and circumvention proxy configuration.
class ZemvoGetNetworkConfigContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoGetNetworkConfigContext(const QString &securityGroupId, int modifyTime, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    bool succeeded() const { return apiStatus == 0 && result == 1; }

    // What the main controller does with a successful answer: stores the
    // hosts, voice/video hosts, certificates, security group and time in the
    // bootstrap store, the proxy configuration and its time in the servers
    // store, and refreshes the environment's server list and pins. True when
    // the proxy configuration changed (the open-access proxy must restart).
    // Empty hosts or certificates leave the stores untouched: the caller
    // falls back to the default configuration.
    bool applyTo(EnvironmentMgr &environment, QSettings &bootstrapStore, QSettings &serversStore) const;

    QString securityGroupId;
    int modifyTime;
    QStringList hosts;
    QStringList voiceVideoHosts;
    QStringList certificates;
    int proxyConfigTime = 0;
    QString proxyConfig;

signals:
    void signalRequestCompleted(ZemvoGetNetworkConfigContext *context);
};
