#include "ZemvoGetNetworkConfigContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

#include <QDebug>
#include <QSettings>

ZemvoGetNetworkConfigContext::ZemvoGetNetworkConfigContext(const QString &groupId, int time, int id)
    : ZemvoRequestContext(ZemvoRequestType::GetNetworkConfig, id)
    , securityGroupId(groupId)
    , modifyTime(time)
{
    qRegisterMetaType<ZemvoGetNetworkConfigContext *>("ZemvoGetNetworkConfigContext*");
}

ZemvoHttpRequest *ZemvoGetNetworkConfigContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::getNetworkConfigURL());
}

bool ZemvoGetNetworkConfigContext::fillRequestJson(QJsonObject &json)
{
    json.insert("allow_empty_config", 1);
    return true;
}

void ZemvoGetNetworkConfigContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoGetNetworkConfigContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoGetNetworkConfigContext::processResponseJson(QJsonObject &json)
{
    const QString kind = kindName();
    if (json.value("hosts").isArray()) {
        const QJsonArray array = json.value("hosts").toArray();
        qCDebug(lcNetwork).noquote() << kind + ": Total Servers = " + QString::number(array.size());
        for (const QJsonValue &host : array)
            hosts.append(QStringLiteral("https://") + host.toString());
    }
    if (json.value("certificates").isArray()) {
        const QJsonArray array = json.value("certificates").toArray();
        qCDebug(lcNetwork).noquote() << kind + ": Total Certificates = " + QString::number(array.size());
        for (const QJsonValue &certificate : array) {
            if (!certificate.toString().isEmpty())
                certificates.append(certificate.toString());
        }
    }
    if (json.contains("censorshipProxyConfigTimestamp")) {
        proxyConfigTime = json.value("censorshipProxyConfigTimestamp").toInt();
        qCDebug(lcNetwork).noquote() << kind + ": Proxy Config Modify Time = " + QString::number(proxyConfigTime);
    }
    if (json.contains("censorshipProxyConfig"))
        proxyConfig = json.value("censorshipProxyConfig").toString();
    if (json.value("voiceVideoHosts").isArray()) {
        const QJsonArray array = json.value("voiceVideoHosts").toArray();
        qCDebug(lcNetwork).noquote() << kind + ": Total Voice/Video Servers = " + QString::number(array.size());
        for (const QJsonValue &host : array) {
            qCDebug(lcNetwork).noquote() << kind + ": adding voice/video server " + host.toString();
            if (!host.toString().isEmpty())
                voiceVideoHosts.append(host.toString());
        }
    }
    return true;
}

bool ZemvoGetNetworkConfigContext::applyTo(EnvironmentMgr &environment, QSettings &bootstrapStore,
                                           QSettings &serversStore) const
{
    if (!succeeded() || hosts.isEmpty() || certificates.isEmpty())
        return false;
    bootstrapStore.setValue("servers", hosts);
    bootstrapStore.setValue("vvServers", voiceVideoHosts);
    bootstrapStore.setValue("certs", certificates);
    bootstrapStore.setValue("lastSecurityGroupId", securityGroupId);
    bootstrapStore.setValue("lastModified", modifyTime);
    bootstrapStore.sync();
    environment.refreshNetworkConfig(bootstrapStore);
    const bool proxyChanged = serversStore.value("proxycfg").toString() != proxyConfig
                              || serversStore.value("lastProxyModified").toInt() != proxyConfigTime;
    serversStore.setValue("proxycfg", proxyConfig);
    serversStore.setValue("lastProxyModified", proxyConfigTime);
    serversStore.sync();
    return proxyChanged;
}
