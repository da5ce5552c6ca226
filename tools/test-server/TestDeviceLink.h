#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocketServer>

class QSslSocket;
class QWebSocket;

// The device link of the test server: a device being added opens a web
// socket ("/push-device") naming its user ("zemvo-user-hash") and the
// transaction it belongs to ("zemvo-transaction-id"); a signed-in device of
// that user pushes its hand-over, which the server relays as binary frames
// (the root-keys envelope, then the backup envelope when the new device
// accepts one). The server only passes opaque bytes: the envelopes are
// encrypted between the two devices. Each waiting socket takes one
// hand-over; its transaction is then approved for the device's addition.
class TestDeviceLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kNoWaitingDevice = 16;

    explicit TestDeviceLink(QObject *parent = nullptr);
    ~TestDeviceLink() override;

    void adopt(QSslSocket *socket);
    // The hand-over of the user's signed-in device: 0 when a waiting socket
    // of the user took it, else kNoWaitingDevice.
    int relay(const QString &userHash, const QByteArray &devicePayload, const QByteArray &messagePayload);
    // Takes the approval a relayed hand-over gave the transaction (once).
    bool takeApproval(const QString &userHash, const QString &transactionId);
    // "/_control/deviceLink": {"op":"status"} lists the waiting sockets and
    // the hand-overs relayed (sizes and Base64 of the bytes);
    // {"op":"tamper"} changes one byte of the next relayed backup envelope;
    // {"op":"cut"} breaks off every waiting socket; with "times": N (at
    // least 1) the next N - 1 connections of new devices break off too,
    // before their handshake, as a network that stays down would.
    QJsonObject control(const QJsonObject &command);

private:
    struct Waiting {
        QPointer<QWebSocket> socket;
        QString userHash;
        QString transactionId;
        bool acceptsBackup = false;
    };

    void slotNewConnection();
    void accept(QWebSocket *socket);
    void forget(QWebSocket *socket);

    QWebSocketServer m_server;
    QList<QPointer<QSslSocket>> m_transports;
    QList<Waiting> m_waiting;
    QList<QPair<QString, QString>> m_approved; // (user hash, transaction)
    QJsonArray m_relayed;
    bool m_tamperNext = false;
    bool m_replayNext = false;
    int m_refuse = 0;
};
