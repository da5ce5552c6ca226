#include "ZemvoNetworkServers.h"

#include "ZemvoRuntimeLog.h"
#include "ZemvoSettings.h"
#include "ZemvoSettingsLocation.h"

#include <QDebug>
#include <QRandomGenerator>

ZemvoNetworkServers::ZemvoNetworkServers(const QString &dataDirectory, QObject *parent)
    : QSettings(ZemvoSettingsLocation::fileName("servers", dataDirectory),
                ZemvoSettingsLocation::format(dataDirectory), parent)
{
}

QString ZemvoNetworkServers::getNextVoiceVideoServer()
{
    const QStringList servers = ZemvoSettings::getVoiceVideoServers(*this);
    if (servers.isEmpty()) {
        qCInfo(lcRuntime).noquote() << "NETWORK SERVER MODEL: Available Voice/Video proxy server list is empty.";
        m_currentVoiceVideoServer.clear();
        return m_currentVoiceVideoServer;
    }
    if (servers.size() == 1) {
        qCInfo(lcRuntime).noquote() << "NETWORK SERVER MODEL: Only ONE Voice/Video proxy server available.";
        m_currentVoiceVideoServer = servers.first();
        return m_currentVoiceVideoServer;
    }
    QStringList candidates;
    for (const QString &server : servers) {
        if (server != m_currentVoiceVideoServer)
            candidates.append(server);
    }
    // Every entry names the current server: it stays in use.
    if (candidates.size() == 1)
        m_currentVoiceVideoServer = candidates.first();
    else if (candidates.size() > 1)
        m_currentVoiceVideoServer = candidates.at(QRandomGenerator::global()->bounded(candidates.size()));
    return m_currentVoiceVideoServer;
}
