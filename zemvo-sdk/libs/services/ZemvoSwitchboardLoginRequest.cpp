#include "ZemvoSwitchboardLoginRequest.h"

#include "ZemvoSwitchboardCodec.h"

#include <QUrl>

// An http or ws server URL is not taken as leave to send the credentials in
// the clear.
QString ZemvoSwitchboardLoginRequest::socketUrlFor(const QString &serverUrl)
{
    const QString lower = serverUrl.toLower();
    for (const char *scheme : {"https://", "http://", "wss://", "ws://"}) {
        const QString prefix = QString::fromLatin1(scheme);
        if (lower.startsWith(prefix))
            return QStringLiteral("wss://") + serverUrl.mid(prefix.size());
    }
    return QStringLiteral("wss://") + serverUrl;
}

void ZemvoSwitchboardLoginRequest::setCredentials(const QString &serverUrl, const QString &userIdHash,
                                                  const QString &appIdHash, const QString &authToken,
                                                  const QString &networkId, const QString &lastMsgId,
                                                  int apiVersion)
{
    m_request = QNetworkRequest(QUrl(socketUrlFor(serverUrl)));
    m_request.setRawHeader("zemvo-user", userIdHash.toLocal8Bit());
    m_request.setRawHeader("zemvo-appid", appIdHash.toLocal8Bit());
    m_request.setRawHeader("zemvo-auth-token", authToken.toLocal8Bit());
    m_request.setRawHeader("zemvo-platform", "Win");
    m_request.setRawHeader("zemvo-network-id", networkId.toLocal8Bit());
    m_request.setRawHeader("zemvo-api-version", QByteArray::number(apiVersion));
    m_request.setRawHeader("zemvo-last-msg-id", lastMsgId.toLocal8Bit());
    m_request.setRawHeader("legacy-download", "false");
    m_request.setRawHeader("zemvo-correlation-id", ZemvoSwitchboardCodec::correlationId().toLocal8Bit());
}

void ZemvoSwitchboardLoginRequest::setMockServer(quint16 port)
{
    m_request = QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
}

void ZemvoSwitchboardLoginRequest::clear()
{
    for (const char *name : {"zemvo-user", "zemvo-appid", "zemvo-auth-token", "zemvo-network-id", "zemvo-api-version",
                             "zemvo-last-msg-id", "zemvo-correlation-id"})
        m_request.setRawHeader(name, QByteArray());
    m_request.setRawHeader("zemvo-platform", "Unknown");
    m_request.setRawHeader("legacy-download", "0");
}

bool ZemvoSwitchboardLoginRequest::hasCredentials() const
{
    return !m_request.rawHeader("zemvo-user").isEmpty() && !m_request.rawHeader("zemvo-appid").isEmpty()
           && !m_request.rawHeader("zemvo-auth-token").isEmpty();
}

void ZemvoSwitchboardLoginRequest::setLastMsgId(qint64 lastMsgId)
{
    m_request.setRawHeader("zemvo-last-msg-id", QByteArray::number(lastMsgId));
}
