#pragma once

#include <QNetworkRequest>
#include <QString>

// The web socket upgrade request of the push channel: the server's address
// and the device's credentials in its headers, or the plain local mock
// server. Kept across reconnections; cleared at logout.
class ZemvoSwitchboardLoginRequest
{
public:
    // The channel carries the device's credentials in its upgrade headers,
    // so it is always opened over wss.
    static QString socketUrlFor(const QString &serverUrl);

    void setCredentials(const QString &serverUrl, const QString &userIdHash, const QString &appIdHash,
                        const QString &authToken, const QString &networkId, const QString &lastMsgId,
                        int apiVersion);
    void setMockServer(quint16 port);
    // The credentials gone, the platform unknown.
    void clear();
    // Whether a reconnection can present the device's credentials.
    bool hasCredentials() const;
    void setLastMsgId(qint64 lastMsgId);

    const QNetworkRequest &request() const { return m_request; }

private:
    QNetworkRequest m_request;
};
