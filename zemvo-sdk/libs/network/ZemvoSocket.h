#pragma once

#include "ZemvoNetworkBase.h"

#include <QWebSocket>

#include <QAuthenticator>
#include <QNetworkProxy>

// The push channel's web socket; answers proxy authentication with the
// user's credentials every time it is asked.
class ZemvoSocket : public QWebSocket, public ZemvoNetworkBase
{
    Q_OBJECT
public:
    ZemvoSocket(const QString &origin = QString(),
                QWebSocketProtocol::Version version = QWebSocketProtocol::VersionLatest,
                QObject *parent = nullptr);

public slots:
    void slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
};
