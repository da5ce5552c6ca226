#include "ZemvoSwitchboardThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoAccount.h"
#include "ZemvoLogger.h"
#include "ZemvoMessageEnvironment.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoServicesLog.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSocket.h"
#include "ZemvoSwitchboardCodec.h"
#include "ZemvoSwitchboardService.h"

#include <zemvocore/ZemvoCore.h>

#include <QDateTime>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

namespace {
const char *const kStateNames[] = {"UNINITIALIZED", "UNKNOWN",      "LOGGING IN", "CONNECTED",  "LOGGED IN",
                                   "LOGIN FAILURE", "LOGGED OUT",   "DISCONNECTED", "SYNC WAIT", "SYNC RESUME"};
const QString kPrefix = QStringLiteral("SWITCHBOARD THREAD: ");
const QString kLoginTimeoutReason = QStringLiteral("Login Timeout");
const QString kValidationFailure = QStringLiteral("Validation Failure");
// The largest frame and message the channel takes: a download carries one
// message body, bounded by the network's message size; Qt alone would take
// about 2 GiB before refusing.
constexpr quint64 kMaxIncomingBytes = 4 * 1024 * 1024;
}

ZemvoSwitchboardThread::ZemvoSwitchboardThread(QThread *thread, ZemvoSwitchboardService *owner,
                                               const ZemvoSwitchboardLinks &channelLinks)
    : service(owner)
    , links(channelLinks)
    , mockMode(channelLinks.mockMode)
    , accountEvents(owner, channelLinks.backoff)
{
    thread->setObjectName(QStringLiteral("ZemvoSwitchboardThread"));
    moveToThread(thread);
    accountEvents.moveToThread(thread);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(validations, &ZemvoSwitchboardValidations::signalAnswered, this,
            &ZemvoSwitchboardThread::slotValidationComplete);
}

// The socket is released here too: nothing else would.
ZemvoSwitchboardThread::~ZemvoSwitchboardThread()
{
    delete loginTimer;
    delete statusTimer;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    qCInfo(lcServices, "SWITCHBOARD THREAD: Worker Destroyed.");
}

QString ZemvoSwitchboardThread::stateName(int state)
{
    return state >= 0 && state <= 9 ? QString::fromLatin1(kStateNames[state]) : QStringLiteral("UNKNOWN");
}

int ZemvoSwitchboardThread::state() const
{
    QReadLocker locker(&lock);
    return sessionState;
}

bool ZemvoSwitchboardThread::isLoggedIn() const
{
    QReadLocker locker(&lock);
    return sessionState == LoggedIn;
}

// The signed-in session's row, as the message rows read it.
ZemvoCore::ZemvoAccount *ZemvoSwitchboardThread::account() const
{
    return ZemvoCore::ZemvoMessageEnvironment::currentAccount();
}

qint64 ZemvoSwitchboardThread::accountLastMsgId() const
{
    ZemvoCore::ZemvoAccount *row = account();
    return row ? row->lastMsgId() : 0;
}

void ZemvoSwitchboardThread::createTimers()
{
    if (!timersPending)
        return;
    loginTimer = new QTimer;
    loginTimer->setTimerType(Qt::PreciseTimer);
    loginTimer->setInterval(links.loginWaitMs);
    connect(loginTimer, &QTimer::timeout, this, &ZemvoSwitchboardThread::slotLoginTimeout);
    statusTimer = new QTimer;
    statusTimer->setTimerType(Qt::PreciseTimer);
    statusTimer->setInterval(links.heartbeatMs);
    connect(statusTimer, &QTimer::timeout, this, &ZemvoSwitchboardThread::slotCheckStatus);
    timersPending = false;
}

void ZemvoSwitchboardThread::createSocket()
{
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    socket = new ZemvoSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->prepareSslConfiguration(*socket, false);
    connect(socket, QOverload<const QList<QSslError> &>::of(&QWebSocket::sslErrors), this,
            &ZemvoSwitchboardThread::slotSslErrors, Qt::DirectConnection);
    connect(socket, &QWebSocket::connected, this, &ZemvoSwitchboardThread::slotConnected);
    connect(socket, &QWebSocket::disconnected, this, &ZemvoSwitchboardThread::slotDisconnected);
    connect(socket, &QWebSocket::pong, this, &ZemvoSwitchboardThread::slotReceivedPongMsg);
    if (mockMode)
        connect(socket, &QWebSocket::binaryMessageReceived, this, &ZemvoSwitchboardThread::slotReceivedProtobufMsg);
    else
        connect(socket, &QWebSocket::binaryMessageReceived, this, &ZemvoSwitchboardThread::slotReceiveAndDecrypt);
}

void ZemvoSwitchboardThread::setLoginRequest(const QString &serverUrl, const QString &userIdHash,
                                             const QString &appIdHash, const QString &authToken,
                                             const QString &networkId, const QString &lastMsgId)
{
    if (mockMode)
        login.setMockServer(links.mockPort);
    else
        login.setCredentials(serverUrl, userIdHash, appIdHash, authToken, networkId, lastMsgId,
                             ZemvoSwitchboardService::clientApiVersion);
}

void ZemvoSwitchboardThread::slotLogin(const QString &userIdHash, const QString &appIdHash, const QString &authToken,
                                       const QString &networkId, bool presence)
{
    QWriteLocker locker(&lock);
    enablePresence = presence;
    const QString serverUrl = ZemvoAppContext::getSwitchboardURL();
    createTimers();
    const QString lastMsgId = QString::number(accountLastMsgId());
    if (sessionState == Unknown || sessionState == LoggedOut || sessionState == DisconnectedState) {
        createSocket();
        validations->clear();
        setLoginRequest(serverUrl, userIdHash, appIdHash, authToken, networkId, lastMsgId);
        sessionState = LoggingIn;
        readSync.awaitLoginTimeFrame();
        qCInfo(lcServices).noquote() << kPrefix + stateName(LoggingIn);
        downloads.startLogin(CommitInitialized);
        socket->open(login.request());
        url = login.request().url().toDisplayString();
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Connecting to ") + ZemvoLogger::redacted(url);
        loginTimer->start(links.connectWaitMs);
    } else if (sessionState == LoggedIn) {
        setLoginRequest(serverUrl, userIdHash, appIdHash, authToken, networkId, lastMsgId);
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Updated login credentials.");
    }
}

// The peer must show a chain that carries a pin; the mock server on the
// local host is plain and carries no credentials.
void ZemvoSwitchboardThread::slotConnected()
{
    QWriteLocker locker(&lock);
    if (sessionState != LoggingIn) {
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    }
    const bool passes = mockMode || socket->peerPassesPinCheck(false);
    if (!passes) {
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Socket closed, peer Validation Failed.");
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Peer Validation Failed"));
        return;
    }
    sessionState = ConnectedState;
    qCInfo(lcServices).noquote() << kPrefix + stateName(ConnectedState) + QLatin1Char('.');
    loginTimer->start(links.loginWaitMs);
}

void ZemvoSwitchboardThread::handleLoginResponse(const SwitchboardMessage_Logon &logon)
{
    QWriteLocker locker(&lock);
    const qint64 pendingMessagesCount = logon.pending_messages_count();
    if (pendingMessagesCount != 0)
        emit service->signalDownloadAtLoginStart(int(pendingMessagesCount));
    if (loginTimer)
        loginTimer->stop();
    if (!logon.response()) {
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Socket closed, login failure.");
        sessionState = LoginFailure;
        closeSocket(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    }
    const bool upload = logon.has_feature_flags() && logon.feature_flags().message_upload();
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->setMsgUploadV2Enabled(upload);
    const qint64 lastReceived = qint64(logon.last_received_client_msn());
    uploads.setLastReceivedByServer(lastReceived);
    sessionState = LoggedIn;
    ZemvoCore::ZemvoAccount *row = account();
    const qint64 nextClient = row ? row->nextClientMsn() : 1;
    const qint64 nextExpected = row ? row->nextExpectedClientMsn() : 1;
    auto value = [](qint64 number) { return ZemvoLogger::redacted(QString::number(number)); };
    qCInfo(lcServices).noquote()
        << kPrefix + stateName(LoggedIn) + QStringLiteral("\nVersion info:\n\tClient Switchboard API Version = ")
               + QString::number(ZemvoSwitchboardService::clientApiVersion)
               + QStringLiteral("\n\tServer Switchboard API Version = ") + QString::number(logon.api_version())
               + QStringLiteral("\n\tPending Messages = ") + value(pendingMessagesCount)
               + QStringLiteral("\n\nDownload Pipeline Statistics:\n\tSession Correlation ID = ")
               + ZemvoLogger::redacted(ZemvoSwitchboardCodec::correlationId()) + QStringLiteral("\n\tLast Received Server MSN  = ")
               + value(accountLastMsgId()) + QStringLiteral("\n\nUpload Pipeline Statistics:\n\tUpload Pipline Status = ")
               + (upload ? QStringLiteral("enabled") : QStringLiteral("disabled"))
               + QStringLiteral("\n\tLast Client MSN sent by client = ") + value(nextClient - 1)
               + QStringLiteral("\n\tLast Client MSN recv by Server = ") + value(lastReceived)
               + QStringLiteral("\n\tNext Expected Client MSN (by Client)  = ") + value(nextExpected);
    reportState(StatusLoggedIn, QString(), 0);
    statusTimer->start(links.heartbeatMs);
    // Numbers whose confirmation was already processed (a gap failed them
    // before a restart) are not failed a second time.
    if (upload && !uploads.failUnconfirmed(qMax(lastReceived + 1, qMin(nextExpected, nextClient)), nextClient, row))
        qCCritical(lcServices).noquote() << QStringLiteral("SWITCHBOARD MESSAGE UPLOAD SYNC: Last MSN received by server = ")
                                                + QString::number(lastReceived)
                                                + QStringLiteral(", less than Last MSN sent by client = ")
                                                + QString::number(nextClient - 1);
    downloads.loggedIn(accountLastMsgId());
    recovery.loggedIn();
    loginTimeMs = QDateTime::currentMSecsSinceEpoch();
    slotPresenceStatus(enablePresence ? SwitchboardMessage_Presence_Status_ACTIVE
                                      : SwitchboardMessage_Presence_Status_DISABLED);
}

void ZemvoSwitchboardThread::setServiceState(int serviceState)
{
    service->setWorkerServiceState(serviceState);
}

void ZemvoSwitchboardThread::reportState(SBSessionStatus status, const QString &text, qint64 seq)
{
    int serviceState = -1;
    if (sessionState == LoggedIn || sessionState == SyncResume)
        serviceState = ZemvoServiceStates::LoggedIn;
    else if (sessionState == DisconnectedState || sessionState == SyncWait)
        serviceState = ZemvoServiceStates::LoggedOut;
    if (serviceState < 0)
        return;
    setServiceState(serviceState);
    emit service->signalState(ZemvoServiceState(serviceState), status, text, seq);
}

void ZemvoSwitchboardThread::slotCheckStatus()
{
    QWriteLocker locker(&lock);
    if (WindowsPowerEventFilter::isHostAsleep() || sessionState != LoggedIn)
        return;
    if (activitySeen) {
        activitySeen = false;
        pingOutstanding = false;
    } else if (pingOutstanding) {
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Socket closed, heartbeat inactivity timeout.");
        activitySeen = false;
        pingOutstanding = false;
        closeSocket(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Inactivity Timeout"));
    } else {
        socket->ping(QByteArray());
        pingOutstanding = true;
    }
}

void ZemvoSwitchboardThread::slotReceivedPongMsg(quint64, const QByteArray &)
{
    activitySeen = false;
    pingOutstanding = false;
}

void ZemvoSwitchboardThread::slotLoginTimeout()
{
    QWriteLocker locker(&lock);
    const QString message = sessionState == ConnectedState
                                ? tr("Login timeout. Did not received login response within wait interval.")
                                : tr("Connect timeout. Could not establish connection within wait interval.");
    qCInfo(lcServices).noquote() << kPrefix + message;
    setServiceState(ZemvoServiceStates::LoggedOut);
    emit service->signalState(ZemvoServiceStates::LoggedOut, StatusConnectionLost, message, 0);
    loginTimer->stop();
    activitySeen = false;
    pingOutstanding = false;
    if (socket) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeNormal, kLoginTimeoutReason);
    }
    slotDisconnected();
}

void ZemvoSwitchboardThread::closeSocket(int code, const QString &reason)
{
    if (socket)
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void ZemvoSwitchboardThread::slotDisconnected()
{
    QWriteLocker locker(&lock);
    // The reason this side gave wins over what the socket recorded: a
    // login time-out closes a socket that may never have opened.
    QString reason = socket ? socket->closeReason() : QString();
    const int code = socket ? int(socket->closeCode()) : 0;
    if (reason.isNull() && socket)
        reason = socket->errorString();
    const bool silent = reason == QLatin1String("silent");
    if (socket)
        socket->disconnect(this);
    if (loginTimer)
        loginTimer->stop();
    loginTimeMs = 0;
    const int entry = sessionState;
    const QString closeTail = QStringLiteral(", Close Code = ") + QString::number(code);
    auto log = [](const QString &text) { qCInfo(lcServices).noquote() << kPrefix + text; };
    if (entry == LoggingIn) {
        log(stateName(DisconnectedState) + QStringLiteral(". Disconnected, ") + reason + closeTail);
        sessionState = DisconnectedState;
        slotDownloadFlushComplete();
    } else if (entry == LoginFailure) {
        log(stateName(entry) + QStringLiteral(". Disconnected, login failed."));
        sessionState = DisconnectedState;
        reportState(StatusLoginFailed, QString(), 0);
    } else if (entry == LoggedOut) {
        log(stateName(entry) + QStringLiteral(". Disconnected, user logout."));
        sessionState = DisconnectedState;
        if (silent)
            setServiceState(ZemvoServiceStates::LoggedOut);
        else
            reportState(StatusUserLogout, QString(), 0);
        flushCommits(CommitReloginFailed);
    } else if (entry == SyncWait) {
        log(stateName(entry) + QStringLiteral(". Disconnected for SYNC_WAIT (throttle limit reached), waiting for SYNC RESUME."));
        reportState(StatusSyncWait, QString(), downloads.flowControlSeq());
    } else if (reason == kLoginTimeoutReason) {
        log(stateName(entry) + QStringLiteral(". Disconnected, login timeout."));
        sessionState = DisconnectedState;
        slotDownloadFlushComplete();
    } else if (reason == kValidationFailure) {
        log(stateName(entry) + QStringLiteral(". Disconnected, sender validation failure."));
        sessionState = DisconnectedState;
        reportState(StatusValidationFailure, QString(), 0);
        flushCommits(CommitReloginFailed);
    } else {
        log(stateName(entry) + QStringLiteral(". Disconnected, ") + reason + closeTail);
        sessionState = DisconnectedState;
        if (code == QWebSocketProtocol::CloseCodePolicyViolated)
            reportState(StatusConnectionLost, tr("Switchboard server restart detected, you are being logged out."), 0);
        else
            reportState(StatusDisconnected, reason, 0);
        recovery.connectionLost();
        flushCommits(CommitReloginComplete);
    }
}

void ZemvoSwitchboardThread::flushCommits(int context)
{
    qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Signaling message service to perform message flush.");
    validations->clear();
    if (mockMode) {
        if (context == CommitReloginComplete)
            slotDownloadFlushComplete();
        return;
    }
    // Without a commit worker there is nothing to flush; a lost connection
    // is then recovered at once rather than never.
    const bool handed = handToCommitWorker(context, nullptr, nullptr);
    if (!handed && context == CommitReloginComplete)
        QMetaObject::invokeMethod(this, "slotDownloadFlushComplete", Qt::QueuedConnection);
}

bool ZemvoSwitchboardThread::handToCommitWorker(int context, ZemvoCore::ZemvoInbox *inbox, QObject *validation)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ZemvoSwitchboardThread::signalCommitMessage);
    auto *request = qobject_cast<ZemvoRequestContext *>(validation);
    if (!isSignalConnected(signal) || (validation && !request))
        return false;
    if (inbox && !handOff->hand())
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("The commit worker took no message in for ")
                                                + QString::number(ZemvoCommitHandOff::defaultPatience.count())
                                                + QStringLiteral(" ms; handing on without waiting until it catches up.");
    emit signalCommitMessage(context, inbox, request);
    return true;
}

bool ZemvoSwitchboardThread::handDeviceSyncToCommitWorker(int context, const ZemvoDeviceSyncList &reports)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ZemvoSwitchboardThread::signalCommitDeviceSync);
    if (!isSignalConnected(signal))
        return false;
    emit signalCommitDeviceSync(context, reports);
    return true;
}

void ZemvoSwitchboardThread::slotDownloadFlushComplete()
{
    if (recovery.takeImmediate()) {
        qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Recovery backoff delay 0secs. (initial retry from loss)");
        slotLoginRecover();
        return;
    }
    const int delay = recovery.nextDelaySeconds();
    qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Recovery backoff delay ") + QString::number(delay)
                                        + QStringLiteral("secs.");
    QTimer::singleShot(delay * links.backoffUnitMs, Qt::PreciseTimer, this, &ZemvoSwitchboardThread::slotLoginRecover);
}

void ZemvoSwitchboardThread::slotLoginRecover()
{
    QWriteLocker locker(&lock);
    if (mockMode) {
        setServiceState(ZemvoServiceStates::LoggedIn);
        emit service->signalState(ZemvoServiceStates::LoggedIn, StatusLoggedIn, QString(), 0);
        return;
    }
    if (WindowsPowerEventFilter::isHostAsleep()) {
        sessionState = LoggedOut;
        return;
    }
    if (sessionState != DisconnectedState && sessionState != Unknown)
        return;
    if (!login.hasCredentials()) {
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Network request not configured.");
        return;
    }
    // Without a session no frame could be sealed: the attempt stays a lost
    // connection and is retried with back-off instead of hanging.
    if (!getActiveSession()) {
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("No active session, reconnection deferred.");
        sessionState = DisconnectedState;
        slotDownloadFlushComplete();
        return;
    }
    sessionState = LoggingIn;
    readSync.awaitLoginTimeFrame();
    downloads.startLogin(CommitReloginStarted);
    qCInfo(lcServices).noquote() << kPrefix + stateName(LoggingIn) + QLatin1Char('.');
    createSocket();
    login.setLastMsgId(accountLastMsgId());
    socket->open(login.request());
    qCInfo(lcServices).noquote() << kPrefix + QStringLiteral("Reconnecting to ")
                                        + ZemvoLogger::redacted(login.request().url().toDisplayString());
    loginTimer->start(links.connectWaitMs);
}

void ZemvoSwitchboardThread::slotLogout(bool silentLogoff)
{
    QWriteLocker locker(&lock);
    if (sessionState == LoggedOut)
        return;
    sessionState = LoggedOut;
    qCInfo(lcServices).noquote() << kPrefix + stateName(LoggedOut) + QLatin1Char('.');
    login.clear();
    if (socket && socket->isValid())
        socket->close(QWebSocketProtocol::CloseCodeNormal, silentLogoff ? QStringLiteral("silent") : QString());
    else if (socket && socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort(); // still opening: it must not log in after the logout
    if (loginTimer)
        loginTimer->stop();
    if (statusTimer)
        statusTimer->stop();
}

void ZemvoSwitchboardThread::slotSslErrors(const QList<QSslError> &errors)
{
    qCCritical(lcServices).noquote() << QStringLiteral("*** SWB ERRORS (") + ZemvoPinnedPoster::tlsErrorText(errors)
                                            + QLatin1Char(')');
}

bool ZemvoSwitchboardThread::sendFrame(const QByteArray &bytes, const SwitchboardMessage &message,
                                       const QString &label)
{
    qint64 written = 0;
    const QByteArray cipher = socket ? ZemvoSwitchboardCodec::seal(bytes) : QByteArray();
    if (!cipher.isEmpty())
        written = socket->sendBinaryMessage(cipher);
    if (!cipher.isEmpty() && written == cipher.size())
        return true;
    qCCritical(lcServices).noquote() << kPrefix + label + QStringLiteral(" send failure, (") + QString::number(written)
                                            + QStringLiteral(" bytes): ")
                                            + ZemvoLogger::redacted(QString::fromStdString(message.DebugString()));
    return false;
}

void ZemvoSwitchboardThread::slotReceiveAndDecrypt(const QByteArray &data)
{
    const QByteArray plain = ZemvoSwitchboardCodec::open(data);
    // Not from the server of this session (or replayed): dropped, and no
    // sign that the channel is alive.
    if (plain.isEmpty()) {
        qCWarning(lcServices).noquote() << kPrefix + QStringLiteral("Error - a frame that does not open was dropped, ")
                                                + QString::number(data.size()) + QStringLiteral(" bytes.");
        return;
    }
    slotReceivedProtobufMsg(plain);
}
