#pragma once

#include "HttpMessage.h"
#include "TestMailboxes.h"
#include "TestSessions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWebSocketServer>

#include <list>

class QSslSocket;
class QWebSocket;
class SwitchboardMessage;

// The push channel of the test server ("/switchboard"): a web socket over
// the server's TLS port whose upgrade carries the device's credentials in
// its headers. Every frame is a serialised SwitchboardMessage sealed with
// the device's server session. Messages live in the server's mailboxes,
// whoever posted them: the server answers the upgrade with a logon frame,
// streams what waits for the device after its last message number (what
// that number covers counts as received), ends the login-time delivery
// with sync_end, sends each newly stored message to the connected devices
// it is queued for, stores uploads for their recipients and confirms each
// by its client number. The control interface scripts the logon answer,
// the confirmations and server events.
class TestSwitchboard : public QObject
{
    Q_OBJECT
public:
    TestSwitchboard(TestSessions &sessions, TestMailboxes &mailboxes, QObject *parent = nullptr);
    ~TestSwitchboard() override;

    static bool isChannelPath(const QByteArray &path);
    // Takes the TLS socket of an upgrade request (its head still unread).
    void adopt(QSslSocket *socket);
    // "/_control/switchboard": one command object, answered with JSON.
    HttpResponse control(const QJsonObject &command);

private:
    struct Client {
        QPointer<QWebSocket> socket;
        QSslSocket *transport = nullptr;
        QByteArray sessionId;
        QString user;
        QString app;
        QJsonObject headers;
        // The login-time backlog (message ids, framed as they go) and the
        // frames sent behind it (serialized), in the order they were sent.
        struct Outgoing {
            QString msgId;
            QByteArray frame;
        };
        std::list<Outgoing> outgoing;
        bool draining = false;
    };
    struct Device {
        quint64 lastReceivedClientMsn = 0;
    };
    struct ConfirmScript {
        int errorCode = 0;
        bool skip = false;
        QString errorDetail;
        bool hold = false; // kept until a "release" sends it
    };
    // A confirmation kept back; its server number is taken when it goes.
    struct HeldConfirmation {
        quint64 clientMsn = 0;
        QString messageId;
        qint64 micros = 0;
        int errorCode = 0;
        QString errorDetail;
    };

    void slotNewConnection();
    void acceptClient(QWebSocket *socket);
    void receive(Client *client, const QByteArray &envelope);
    void handleUpload(Client *client, const SwitchboardMessage &frame);
    void sendFrame(Client *client, const SwitchboardMessage &frame);
    void sendNow(Client *client, const QByteArray &frame);
    void drainOutgoing(Client *client);
    void sendConfirmation(Client *client, const HeldConfirmation &confirmation);
    HttpResponse release(const QJsonObject &command);
    void sendLogon(Client *client);
    void deliverStored(Client *client, quint64 after);
    void announce(const TestMailboxes::Message &message);
    static SwitchboardMessage downloadFrame(const TestMailboxes::Message &message);
    HttpResponse store(const QJsonObject &command);
    Client *clientOf(const QString &app);
    QJsonObject describe(const SwitchboardMessage &frame) const;
    TestSessions::Session *sessionOf(const Client *client);
    HttpResponse event(const QJsonObject &command);

    TestSessions &m_sessions;
    TestMailboxes &m_mailboxes;
    QWebSocketServer m_server;
    QList<Client *> m_clients;
    QList<QPointer<QSslSocket>> m_transports; // adopted, until destroyed
    QMap<QString, Device> m_devices; // by app id
    QJsonObject m_logon;              // overrides of the next logon answers
    int m_logonTimes = 0;             // how many logons the override serves (-1: all)
    bool m_answerLogon = true;
    bool m_autoSyncEnd = true;
    QList<ConfirmScript> m_confirmScripts;
    QMap<QString, QList<HeldConfirmation>> m_held; // by app id
    QJsonArray m_received;            // frames the clients sent, described
    QJsonArray m_connections;         // upgrade headers, per connection
};
