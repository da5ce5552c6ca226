// Keeping the client in step with what the network's administrator sets on
// the server: the network configuration that follows a login when the
// security group or its modification time changed (with its fall-back), the
// quick responses, and the expiry limits of one-to-one conversations.
#include "zemvoMain.h"

#include "ServerModel.h"

#include "Settings.h"
#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoGetNetworkConfigContext.h"
#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoLogger.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoRuntime.h"
#include "ZemvoSettings.h"

using ZemvoCore::ZemvoRuntime;

// A reply that fails changes no stored configuration. A successful one goes to applyNetworkConfig,
// and only when that returns false, because servers or certificates are empty, does the default
// configuration step in.
void zemvoMain::networkConfigDone(ZemvoGetNetworkConfigContext *context)
{
    if (!context)
        return;
    if (context->result == 1 && context->apiStatus == 0
        && !applyNetworkConfig(context->hosts, context->voiceVideoHosts, context->certificates,
                               context->securityGroupId, context->modifyTime, context->proxyConfigTime,
                               context->proxyConfig))
        applyDefaultNetworkConfig(context->securityGroupId, context->modifyTime);
    // The context's lists are read before this point. The two calls below run after a failed
    // request as well, so a model left without servers is still filled from the store.
    context->deleteLater();
    restoreServerList();
    reconcileZOAProxy();
}

// A failed request leaves the quick responses saved earlier as they are.
void zemvoMain::quickResponsesDone(ZemvoGetQuickResponsesContext *context)
{
    if (!context)
        return;
    if (context->result == 1 && context->apiStatus == 0)
        m_preferences->saveQuickResponses(context->quickResponses);
    context->deleteLater();
}

void zemvoMain::restoreServerList()
{
    // Only an empty model is filled, so a list that applyNetworkConfig or the fall-back has just
    // set is not replaced.
    if (m_serverModel->rowCount() > 0)
        return;
    const QStringList stored = ZemvoSettings::getServers(*m_serverList);
    if (!stored.isEmpty())
        m_serverModel->setServers(stored);
}

// Returns false before anything is written, so the caller can fall back with the stores untouched.
// An empty voice and video list is accepted; only servers and certificates are required.
bool zemvoMain::applyNetworkConfig(const QStringList &servers, const QStringList &voiceVideoServers,
                                   const QStringList &certificates, const QString &securityGroupId,
                                   qint64 modifyTime, qint64 proxyModifyTime, const QString &proxyConfig)
{
    if (servers.isEmpty() || certificates.isEmpty())
        return false;
    ZemvoSettings::setServers(*m_serverList, servers);
    ZemvoSettings::setVoiceVideoServers(*m_serverList, voiceVideoServers);
    ZemvoSettings::setCerts(*m_serverList, certificates);
    storeSecurityGroup(securityGroupId, modifyTime);
    // The bootstrap store gets the certificates too, because applyDefaultNetworkConfig copies them
    // from there when it has to build a default.
    ZemvoSettings::setCerts(*m_bootstrap, certificates);
    // This reads the servers back from m_serverList, so it must come after setServers above.
    updateServerModel();
    if (storeProxyConfig(proxyModifyTime, proxyConfig))
        m_serverModel->setNeedZOAProxyRestart(true);
    m_serverModel->setIsZOAProxyConfigured();
    return true;
}

// The new list replaces the model's; a current server that left it, or the
// wish for random servers, makes the next duty tick pick another.
void zemvoMain::updateServerModel()
{
    // Taken before the model gets its new list, so that the check below compares the host used
    // until now with the new servers.
    const QString currentHost = ServerModel::getCurrentHost();
    m_serverModel->setServers(ZemvoSettings::getServers(*m_serverList));
    if (!m_serverModel->hasServer(currentHost)) {
        qCInfo(lcApp).noquote() << "NETWORK CONFIG UPDATE: Existing server being replaced by servers update, "
                                   "scheduling network refresh with random server.";
        m_networkRefreshPending = true;
    } else if (m_preferences->randomizeDomains()) {
        qCInfo(lcApp).noquote() << "NETWORK CONFIG UPDATE: Existing server being retained by server update, "
                                   "scheduling network refresh with random server";
        m_networkRefreshPending = true;
    } else {
        qCInfo(lcApp).noquote() << "NETWORK CONFIG UPDATE: Existing server being retained by server update, just "
                                   "apply cert settings.";
        // The one case without a refresh: the host stays in use, so the new certificates have to
        // be applied to it here.
        m_serverModel->applyCurrentHostCertificates();
    }
}

// Called on the applied path and in both branches of the fall-back, so a configuration that could
// not be used is also remembered as seen.
void zemvoMain::storeSecurityGroup(const QString &securityGroupId, qint64 modifyTime)
{
    ZemvoSettings::setLastSecurityGroupId(*m_serverList, securityGroupId);
    ZemvoSettings::setLastModified(*m_serverList, modifyTime);
}

// True when a configuration that was in use changed (the store logs what
// it replaced).
bool zemvoMain::storeProxyConfig(qint64 modifyTime, const QString &config)
{
    // The time is passed on as an unsigned 32-bit number: 4294967295 is the largest value that
    // arrives unchanged.
    const bool changed = ZemvoSettings::setProxyConfig(*m_serverList, quint32(modifyTime), config);
    // The sync also covers the servers, certificates and group that applyNetworkConfig put into
    // the same store earlier.
    m_serverList->sync();
    return changed;
}

// With a complete default, meaning a base URL and certificates, the server list is rebuilt from it
// at once. Otherwise the server list is left alone and a default is built from the current
// settings, ready for the next unusable configuration.
void zemvoMain::applyDefaultNetworkConfig(const QString &securityGroupId, qint64 modifyTime)
{
    // The first arg() fills %1 and the second %2: time 1700 and group G1 end the line with
    // "1700(G1)".
    const QString suffix = QStringLiteral("\n\tClient Modify Time (secGroupId) = %1(%2)").arg(modifyTime).arg(securityGroupId);
    const QString baseUrl = ZemvoSettings::getBaseURL(*m_defaultBootstrap);
    const QStringList defaultCerts = ZemvoSettings::getCerts(*m_defaultBootstrap);
    if (!baseUrl.isEmpty() && !defaultCerts.isEmpty()) {
        qCCritical(lcApp).noquote()
            << "NETWORK CONFIG UPDATE: Invalid network configuration from PUSH, apply default network configuration."
                   + suffix;
        // The group and time are stored after the store is emptied: lost,
        // every later login would fetch the same unusable configuration.
        m_serverList->clear();
        m_serverList->sync();
        m_serverModel->clearServers();
        storeSecurityGroup(securityGroupId, modifyTime);
        // The base URL becomes the only server in the list.
        ZemvoSettings::setServers(*m_serverList, {baseUrl});
        ZemvoSettings::setCerts(*m_serverList, defaultCerts);
        m_serverModel->setServers(ZemvoSettings::getServers(*m_serverList));
        m_networkRefreshPending = true;
        return;
    }
    // Nothing is cleared in this branch, so the group and time can be stored straight away.
    storeSecurityGroup(securityGroupId, modifyTime);
    qCCritical(lcApp).noquote() << "NETWORK CONFIG UPDATE: Invalid network configuration from PUSH, no default network "
                                   "configuration available, so generating default config from current settings (last "
                                   "known cconfig)."
                                       + suffix;
    QString current = ZemvoAppContext::baseURL();
    if (current.isEmpty())
        current = ZemvoAppContext::defaultBaseURL();
    ZemvoSettings::setBaseURL(*m_defaultBootstrap, current);
    ZemvoSettings::setCerts(*m_defaultBootstrap, ZemvoSettings::getCerts(*m_bootstrap));
    m_defaultBootstrap->setValue(QStringLiteral("keys"), m_bootstrap->value(QStringLiteral("keys")).toStringList());
    m_defaultBootstrap->setValue(QStringLiteral("networkToken"), m_bootstrap->value(QStringLiteral("networkToken")).toString());
    m_defaultBootstrap->sync();
}

// A limit below 1 allows every value; otherwise a value must lie in
// [1, limit]. The value a conversation gets, or -1 when it may keep its own.
int zemvoMain::cappedExpiry(qint64 value, qint64 limit)
{
    // With a limit of 3600, a value of 600 gives -1, while 0 and 7200 both give 3600. With a limit
    // of 0 each of them gives -1.
    if (limit < 1 || (value >= 1 && value <= limit))
        return -1;
    return int(limit);
}

namespace {
// A copy of the values needed, so that they can be used after the list is unlocked.
struct ExpirySettings {
    QString vGroupID;
    qint64 ttl = 0;
    qint64 bor = 0;
};

// The one-to-one conversations' settings, read under the list's lock; rooms
// and groups keep what their moderators set.
QList<ExpirySettings> oneToOneExpirySettings()
{
    QList<ExpirySettings> found;
    ZemvoConvoList &list = ZemvoConvoList::instance();
    for (ZemvoDBObject *item : list.lockAndGetItems(false)) {
        auto *convo = dynamic_cast<ZemvoCore::ZemvoConvo *>(item);
        if (convo && convo->convoType == 0)
            found.append({convo->vGroupID, convo->destructTime, convo->bor});
    }
    // The loop has no early exit, so this is reached; a return added inside it would leave the
    // list locked.
    list.unlock();
    return found;
}

void logExpiryChange(const char *what, const QString &vGroupID, qint64 from, int to)
{
    qCInfo(lcApp).noquote() << QStringLiteral("ENVIRONMENT MANAGER: Changing %1 for VGROUPID:%2 from %3 to %4")
                                   .arg(QLatin1String(what), ZemvoLogger::redacted(vGroupID))
                                   .arg(from)
                                   .arg(to);
}
} // namespace

// The conversations are not changed here: each needed change goes out as a signal, emitted after
// the list's lock is released.
void zemvoMain::applyMessageTTLSettings()
{
    EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    if (!env)
        return;
    // Text that is not a number converts to 0, which cappedExpiry takes as no limit.
    const qint64 maxTtl = env->maxMessageTTL().toLongLong();
    const qint64 maxBor = env->maxMessageBOR().toLongLong();
    for (const ExpirySettings &convo : oneToOneExpirySettings()) {
        const int ttl = cappedExpiry(convo.ttl, maxTtl);
        if (ttl >= 0) {
            logExpiryChange("TTL", convo.vGroupID, convo.ttl, ttl);
            emit signalChangeTTL(convo.vGroupID, ttl);
        }
        // Checked apart from the TTL, so one conversation can get both signals, one or none.
        const int bor = cappedExpiry(convo.bor, maxBor);
        if (bor >= 0) {
            logExpiryChange("BOR", convo.vGroupID, convo.bor, bor);
            emit signalChangeBOR(convo.vGroupID, bor);
        }
    }
}
