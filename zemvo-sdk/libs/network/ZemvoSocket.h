#pragma once

#include "ZemvoNetworkBase.h"

#include <QWebSocket>

#include <QAuthenticator>
#include <QNetworkProxy>

// The push channel's web socket; answers proxy authentication with the
// user's credentials every time it is asked, and checks its peer's chain
// against the pins once connected.
class ZemvoSocket : public QWebSocket, public ZemvoNetworkBase
{
    Q_OBJECT
public:
    ZemvoSocket(const QString &origin = QString(),
                QWebSocketProtocol::Version version = QWebSocketProtocol::VersionLatest,
                QObject *parent = nullptr);

    // The pin check of an open socket: the peer's chain, validated against
    // the network's pins, must carry one of them. An empty chain (a plain
    // socket, or one that showed nothing) never passes.
    bool peerPassesPinCheck(bool bypass) const;

public slots:
    void slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
};
