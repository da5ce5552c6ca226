#pragma once

// The "servers" store: the server list, the proxy configurations and the
// voice/video proxy servers, with the voice/video server in use.

#include <QSettings>
#include <QString>

class ZemvoNetworkServers : public QSettings
{
    Q_OBJECT
public:
    // dataDirectory as for ZemvoNetworkSettings.
    explicit ZemvoNetworkServers(const QString &dataDirectory, QObject *parent = nullptr);

    // Moves to another voice/video proxy server than the current one, chosen
    // at random when there are several, and returns it.
    QString getNextVoiceVideoServer();
    QString currentVoiceVideoServer() const { return m_currentVoiceVideoServer; }

private:
    QString m_currentVoiceVideoServer;
};
