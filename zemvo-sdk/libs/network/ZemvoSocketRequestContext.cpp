/*
 * Drives one web-socket session by way of socketState, which decides what each socket signal
 * means. slotOpenSession starts an attempt, slotConnected admits or refuses the peer, and a timer
 * then watches for silence. The base never assigns SessionOpened itself, yet pings run only in
 * that state. Every loss of the socket ends up in slotDisconnected, which stays quiet after an
 * abort, schedules another attempt, or stores a failure and calls processResponse.
 */
#include "ZemvoSocketRequestContext.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoSocket.h"
#include "ZemvoTaskService.h"
#include "ZemvoTaskThread.h"

#include <QDebug>
#include <QTimer>

namespace {
const QString kWs = QStringLiteral("ws://");
const QString kWss = QStringLiteral("wss://");
const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
}

ZemvoSocketRequestContext::ZemvoSocketRequestContext(const QString &serverUrl, ZemvoRequestType type, int id,
                                                     const QString &version, bool isAuthenticated)
    : ZemvoRequestContext(type, id)
    , clientVersion(version.toLocal8Bit())
    , authenticated(isAuthenticated)
{
    // Makes the task worker call slotOpenSession on this context instead of posting it.
    socketRequest = true;
    externalRequest = false;
    socketUrl = socketUrlFor(serverUrl, authenticated);
    sessionRequest.setUrl(QUrl(socketUrl));
    sessionRequest.setRawHeader("zemvo-platform-version", platformVersion);
    sessionRequest.setRawHeader("zemvo-client-version", clientVersion);
    if (ZemvoTaskService *service = ZemvoTaskService::instance()) {
        // From here on, queued signals and slots run on the task thread. Without a service or
        // worker the context stays on the thread that created it.
        if (ZemvoTaskThread *worker = service->worker())
            moveToThread(worker->thread());
    }
}

ZemvoSocketRequestContext::~ZemvoSocketRequestContext()
{
    delete statusTimer;
    if (socket)
        socket->deleteLater();
}

// Credentials never travel over a plain socket: a channel that carries them
// takes wss for an http or ws URL too.
QString ZemvoSocketRequestContext::socketUrlFor(const QString &serverUrl, bool isAuthenticated)
{
    if (serverUrl.startsWith(kHttps, Qt::CaseInsensitive))
        return kWss + serverUrl.mid(kHttps.size());
    if (serverUrl.startsWith(kWss, Qt::CaseInsensitive))
        return serverUrl;
    if (serverUrl.startsWith(kHttp, Qt::CaseInsensitive))
        return (isAuthenticated ? kWss : kWs) + serverUrl.mid(kHttp.size());
    if (serverUrl.startsWith(kWs, Qt::CaseInsensitive))
        return isAuthenticated ? kWss + serverUrl.mid(kWs.size()) : serverUrl;
    return kWss + serverUrl;
}

void ZemvoSocketRequestContext::markActivity()
{
    // An accepted frame proves the peer alive as well as a pong does, so it also settles a ping
    // still waiting for its answer.
    activitySeen = true;
    pingOutstanding = false;
}

void ZemvoSocketRequestContext::logState(const QString &tail) const
{
    qCInfo(lcNetwork).noquote() << kindName() + QStringLiteral(": ") + tail;
}

void ZemvoSocketRequestContext::createSocket()
{
    // Reconnects arrive here through a timer, so the old socket is not destroyed inside its own
    // disconnected signal.
    delete socket;
    socket = new ZemvoSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->prepareSslConfiguration(*socket, externalRequest);
    connect(socket, QOverload<const QList<QSslError> &>::of(&QWebSocket::sslErrors), this,
            &ZemvoSocketRequestContext::slotSslErrors, Qt::DirectConnection);
    connect(socket, &QWebSocket::connected, this, &ZemvoSocketRequestContext::slotConnected);
    connect(socket, &QWebSocket::disconnected, this, &ZemvoSocketRequestContext::slotDisconnected);
    connect(socket, &QWebSocket::pong, this, &ZemvoSocketRequestContext::slotReceivedPongMsg);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &ZemvoSocketRequestContext::slotReceivedMsg);
    // Sockets are replaced, but the timer is kept, so its timeout is connected once. Creating it
    // here rather than in the constructor ties it to the thread that opens the session.
    if (!statusTimer) {
        statusTimer = new QTimer;
        statusTimer->setTimerType(Qt::PreciseTimer);
        statusTimer->setInterval(statusIntervalMs);
        connect(statusTimer, &QTimer::timeout, this, &ZemvoSocketRequestContext::slotCheckStatus);
    }
}

void ZemvoSocketRequestContext::slotOpenSession()
{
    if (needsNewSocket) {
        createSocket();
        needsNewSocket = false;
    }
    if (socketState == SessionOpened) {
        qCDebug(lcNetwork, "SWITCHBOARD THREAD: Session is already open, please check connection logic.");
        return;
    }
    // A call during a running attempt is ignored, as is one after a session error. The reconnect
    // timer has to leave Connecting before it calls this method.
    if (socketState == Connecting || socketState == Connected || socketState == SessionError)
        return;
    buildSocketRequest();
    socketState = Connecting;
    logState(socketStateName(Connecting));
    socket->open(sessionRequest);
    logState(QStringLiteral("Connecting to ") + socketUrl);
    if (reconnectsLeft > 0)
        --reconnectsLeft;
}

// A plain socket shows no chain; only a context without credentials may
// use one, and then there is nothing to check. An encrypted socket must
// show a chain that carries a pin.
void ZemvoSocketRequestContext::slotConnected()
{
    const bool plain = socketUrl.startsWith(kWs, Qt::CaseInsensitive);
    const bool passes = plain ? !authenticated : socket->peerPassesPinCheck(externalRequest);
    if (!passes) {
        // The state is still Connecting, so slotDisconnected handles a refused peer as a failed
        // attempt, retries included.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Peer Validation Failed"));
        return;
    }
    statusTimer->start();
    socketState = Connected;
    // A successful connection restores the full allowance; only attempts that fail in a row use it
    // up.
    reconnectsLeft = maxReconnects;
    logState(socketStateName(Connected) + QLatin1Char('.'));
}

void ZemvoSocketRequestContext::slotDisconnected()
{
    needsNewSocket = true;
    if (statusTimer)
        statusTimer->stop();
    const int code = socket ? int(socket->closeCode()) : 0;
    const QString reason = socket ? socket->closeReason() : QString();
    QString failure;
    // The state left by the last step tells a failed attempt from the client's own close and from
    // a lost session. An inactivity close leaves SessionOpened in place, so it counts as a loss
    // and may reconnect.
    if (socketState == Connecting) {
        socketState = Disconnected;
        logState(socketStateName(Disconnected) + QStringLiteral(". Connection attempt failed, ") + reason);
        failure = tr("Network error, could not connect to server.");
    } else if (socketState == SessionClosed) {
        // slotAbortSession has already scheduled the deletion, so neither a retry nor
        // processResponse may follow.
        logState(socketStateName(SessionClosed) + QStringLiteral(". Session closed by client."));
        return;
    } else {
        socketState = Disconnected;
        logState(socketStateName(Disconnected) + QStringLiteral(". Close Code = ") + QString::number(code)
                 + QStringLiteral(", ") + reason);
        failure = tr("Network error, session disconnected from server.");
    }
    // The same message would come again: asking for it once more cannot help.
    if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
        result = -1;
        resultText = tr("The server sent a message larger than this session accepts.");
        processResponse();
        return;
    }
    // With maxReconnects 2, a session that drops has 2 left; the first retry lowers that to 1, the
    // second to 0, and if both fail the failure is reported. keepReconnecting ignores the count.
    if (reconnectsLeft > 0 || keepReconnecting) {
        // Holding Connecting through the pause keeps other callers of slotOpenSession out.
        socketState = Connecting;
        // The opening above skips state 1; the timer re-enters from 3.
        QTimer::singleShot(reconnectDelayMs, this, [this]() {
            // An abort during the pause has set SessionClosed, and the attempt is dropped.
            if (socketState != Connecting)
                return;
            socketState = Disconnected;
            slotOpenSession();
        });
        return;
    }
    result = -1;
    resultText = failure;
    processResponse();
}

void ZemvoSocketRequestContext::slotSslErrors(const QList<QSslError> &errors)
{
    // Only logs: Qt continues past these errors only when told to ignore them, which this slot
    // does not do.
    qCDebug(lcNetwork).noquote() << kindName() + QStringLiteral(": SSL ERRORS (")
                                        + ZemvoPinnedPoster::tlsErrorText(errors) + QLatin1Char(')');
}

void ZemvoSocketRequestContext::slotReceivedPongMsg(quint64, const QByteArray &)
{
    // With both flags clear, the next tick pings again, so a quiet session is probed at each
    // interval.
    activitySeen = false;
    pingOutstanding = false;
}

void ZemvoSocketRequestContext::slotCheckStatus()
{
    // At the default 10000 ms, a silent session is pinged on one tick and, if no pong or frame
    // arrives, closed on the next, about 10 seconds later. Ticks while the host sleeps judge
    // nothing.
    if (WindowsPowerEventFilter::isHostAsleep() || socketState != SessionOpened)
        return;
    if (activitySeen) {
        activitySeen = false;
        pingOutstanding = false;
    } else if (pingOutstanding) {
        activitySeen = false;
        pingOutstanding = false;
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Inactivity Timeout"));
    } else {
        socket->ping(QByteArray());
        pingOutstanding = true;
    }
}

void ZemvoSocketRequestContext::slotAbortSession(bool isCleanup)
{
    if (socketState == Disconnected || socketState == SessionClosed)
        return;
    // Set before closing, so that slotDisconnected recognises the client's own close and does not
    // reconnect.
    socketState = SessionClosed;
    if (socket)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    if (!isCleanup)
        emit signalAbortAcknowledged();
    deleteLater();
}
