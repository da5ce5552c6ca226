#pragma once

#include "ZemvoRequestContext.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QSslError>
#include <QString>

class QTimer;
class ZemvoSocket;

// Base of request contexts that hold a web-socket session with the
// messaging server for as long as an exchange takes. It converts the server
// URL, opens and watches the socket, checks the peer against the pins,
// keeps the session alive with pings and reconnects when configured; the
// subclass builds the session request and handles the frames. Everything
// runs on the task thread once the context is handed over.
class ZemvoSocketRequestContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum SocketState {
        NotStarted = 0,
        Connecting = 1,
        Connected = 2,
        Disconnected = 3,
        SessionOpened = 4,
        SessionClosed = 5,
        SessionError = 6,
    };

    // authenticated: the session carries credentials, so it is opened over
    // wss whatever scheme the server URL names.
    ZemvoSocketRequestContext(const QString &serverUrl, ZemvoRequestType requestType, int requestId,
                              const QString &clientVersion, bool authenticated = true);
    ~ZemvoSocketRequestContext() override;

    // The ws or wss form of a server URL. An authenticated channel never
    // gets a plain scheme.
    static QString socketUrlFor(const QString &serverUrl, bool authenticated);

    // A socket context is never posted.
    ZemvoHttpRequest *makeRequest() override { return nullptr; }

    // Fills sessionRequest for the next opening (URL and headers).
    virtual void buildSocketRequest() = 0;
    virtual void addSessionHeaders() = 0;
    virtual bool isRequestConfigured() = 0;

    // Subclasses call it for every frame they accept.
    void markActivity();

    int socketState = NotStarted;
    QTimer *statusTimer = nullptr;
    int statusIntervalMs = 10000;
    ZemvoSocket *socket = nullptr;
    QString socketUrl;
    QByteArray platformVersion = "Win";
    QByteArray clientVersion;
    int maxReconnects = 0;
    int reconnectsLeft = 0;
    bool keepReconnecting = false;
    QNetworkRequest sessionRequest;
    bool needsNewSocket = true;
    bool activitySeen = false;
    bool pingOutstanding = false;
    // The pause before a reconnection; tests shorten it.
    int reconnectDelayMs = 2500;
    bool authenticated = true;
    // The largest message (and frame) the socket takes; a larger one ends
    // the session with a clear error instead of being gathered in memory.
    // Subclasses that expect more raise it.
    qint64 maxMessageBytes = qint64(1) << 20;

signals:
    void signalAbortAcknowledged();

public slots:
    void slotOpenSession();
    virtual void slotReceivedMsg(const QByteArray &message) = 0;
    void slotAbortSession(bool isCleanup);
    void slotConnected();
    void slotDisconnected();
    void slotSslErrors(const QList<QSslError> &errors);
    void slotReceivedPongMsg(quint64 elapsedTime, const QByteArray &payload);
    void slotCheckStatus();

private:
    void createSocket();
    void logState(const QString &tail) const;
};
