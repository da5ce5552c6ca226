/*
 * Parks the web sockets of devices waiting to be added and passes a hand-over on to them. adopt()
 * gives a TLS socket to m_server, whose newConnection signal leads through slotNewConnection() to
 * accept(), where the socket joins m_waiting. relay() takes an entry out of that list, sends the
 * frames and leaves an approval for takeApproval() to use up. control() arms faults in
 * m_tamperNext, m_replayNext and m_refuse, which later relay() and adopt() calls consume.
 */
#include "TestDeviceLink.h"

#include <QNetworkRequest>
#include <QSslSocket>
#include <QWebSocket>

#include <utility>

// NonSecureMode because TLS is already handled by the QSslSocket given to adopt(); the web socket
// server only does the upgrade on top of it.
TestDeviceLink::TestDeviceLink(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("zemvo-test-server"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &TestDeviceLink::slotNewConnection);
}

TestDeviceLink::~TestDeviceLink()
{
    for (const Waiting &waiting : qAsConst(m_waiting)) {
        if (waiting.socket)
            waiting.socket->abort();
    }
}

// The TLS socket stays below the web socket, as on the push channel.
void TestDeviceLink::adopt(QSslSocket *socket)
{
    // A refused connection uses up one count and ends before m_server sees it, so it never reaches
    // m_waiting.
    if (m_refuse > 0) {
        --m_refuse;
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The QPointers of deleted sockets have turned null; clearing them here keeps the list from
    // growing with every connection.
    m_transports.removeAll(nullptr);
    m_transports.append(socket);
    m_server.handleConnection(socket);
}

void TestDeviceLink::slotNewConnection()
{
    // One signal may stand for several finished handshakes, so the queue is emptied until it
    // returns null.
    while (QWebSocket *socket = m_server.nextPendingConnection())
        accept(socket);
}

void TestDeviceLink::accept(QWebSocket *socket)
{
    const QNetworkRequest request = socket->request();
    Waiting waiting;
    waiting.socket = socket;
    waiting.userHash = QString::fromLatin1(request.rawHeader("zemvo-user-hash"));
    waiting.transactionId = QString::fromLatin1(request.rawHeader("zemvo-transaction-id"));
    waiting.acceptsBackup = request.rawHeader("zemvo-accept-message-backup") == "1";
    // Both values are needed, as relay() searches by user and the approval names the transaction.
    // The socket is not yet tied to forget(), so it is scheduled for deletion here.
    if (waiting.userHash.isEmpty() || waiting.transactionId.isEmpty()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
        socket->deleteLater();
        return;
    }
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
    m_waiting.append(waiting);
}

void TestDeviceLink::forget(QWebSocket *socket)
{
    // Runs backwards so that removeAt() does not shift entries still to be visited; entries whose
    // socket is already gone leave as well.
    for (int i = m_waiting.size() - 1; i >= 0; --i) {
        if (m_waiting.at(i).socket == socket || !m_waiting.at(i).socket)
            m_waiting.removeAt(i);
    }
    // Also reached for a socket relay() has already taken off the list: the loop then finds
    // nothing, but the socket still has to be deleted.
    socket->deleteLater();
}

// The newest waiting socket of the user takes the hand-over.
int TestDeviceLink::relay(const QString &userHash, const QByteArray &devicePayload, const QByteArray &messagePayload)
{
    for (int i = m_waiting.size() - 1; i >= 0; --i) {
        // A copy, because the entry is removed from the list before its fields are used.
        const Waiting waiting = m_waiting.at(i);
        if (waiting.userHash != userHash || !waiting.socket)
            continue;
        m_waiting.removeAt(i);
        QByteArray backup = waiting.acceptsBackup ? messagePayload : QByteArray();
        // The flag stays armed through hand-overs without a backup. Flipping the lowest bit keeps
        // the length: in a backup of 100 bytes, the byte at index 95 changes.
        if (m_tamperNext && !backup.isEmpty()) {
            backup[backup.size() - 5] = char(backup.at(backup.size() - 5) ^ 0x01);
            m_tamperNext = false;
        }
        waiting.socket->sendBinaryMessage(devicePayload);
        // A relay that replays the keys envelope, as a hostile one could.
        if (std::exchange(m_replayNext, false))
            waiting.socket->sendBinaryMessage(devicePayload);
        if (!backup.isEmpty())
            waiting.socket->sendBinaryMessage(backup);
        m_approved.append({userHash, waiting.transactionId});
        // Logs the backup as sent, so a tampered one shows its changed byte and one the device did
        // not accept shows size 0.
        m_relayed.append(QJsonObject{{"user", userHash},
                                     {"transaction", waiting.transactionId},
                                     {"deviceSize", devicePayload.size()},
                                     {"messageSize", backup.size()},
                                     {"device", QString::fromLatin1(devicePayload.toBase64())},
                                     {"message", QString::fromLatin1(backup.toBase64())}});
        return 0;
    }
    return kNoWaitingDevice;
}

bool TestDeviceLink::takeApproval(const QString &userHash, const QString &transactionId)
{
    // removeOne() takes out a single matching pair, so a second call for the same hand-over
    // returns false.
    return m_approved.removeOne({userHash, transactionId});
}

QJsonObject TestDeviceLink::control(const QJsonObject &command)
{
    const QString op = command.value("op").toString();
    if (op == QLatin1String("tamper")) {
        m_tamperNext = true;
        return QJsonObject{{"ok", true}};
    }
    if (op == QLatin1String("replay")) {
        m_replayNext = true;
        return QJsonObject{{"ok", true}};
    }
    // The connection of every waiting device breaks off, as a network that
    // fails would: no close frame.
    if (op == QLatin1String("cut")) {
        int cut = 0;
        // This cut counts as the first break: "times" 3 leaves 2 connections for adopt() to
        // refuse. Without "times" the count becomes 0, which also ends an earlier refusal.
        m_refuse = qMax(1, command.value("times").toInt(1)) - 1;
        // A copy: each abort forgets its socket at once.
        const QList<Waiting> waiting = m_waiting;
        for (const Waiting &entry : waiting) {
            if (entry.socket) {
                entry.socket->abort();
                ++cut;
            }
        }
        return QJsonObject{{"ok", true}, {"cut", cut}};
    }
    // An unknown op ends up here too and gets the same lists, but with "ok" false.
    QJsonArray waiting;
    for (const Waiting &entry : qAsConst(m_waiting)) {
        if (entry.socket)
            waiting.append(QJsonObject{{"user", entry.userHash},
                                       {"transaction", entry.transactionId},
                                       {"acceptsBackup", entry.acceptsBackup}});
    }
    return QJsonObject{{"ok", op == QLatin1String("status")}, {"waiting", waiting}, {"relayed", m_relayed}};
}
