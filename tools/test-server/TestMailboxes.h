#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The per-device mailboxes of the server, the one store of messages: every
// packet posted over HTTPS or uploaded on the push channel is stored once
// and queued for each device it was encrypted to, until that device
// acknowledges it. The server never opens a packet; it keeps what the
// upload said about it. A listener (the push channel) hears of each stored
// message at once, so connected devices get it live.
class TestMailboxes
{
public:
    struct Message {
        QString msgId;         // the server message id, "M" + 32 hex digits
        quint64 serverMsn = 0; // one increasing number over all stored messages
        QString senderUname;   // the sender's server ID hash
        QString senderAppId;
        QString senderDevId;
        QString vGroupId;
        int msgType = 0;
        int notifyType = 0;
        double ttl = 0; // as the upload JSON carried them
        double bor = 0;
        qint64 seconds = 0;
        int usec = 0;
        QString hash; // lower-case hex SHA-256 of the packet
        QByteArray packet;
        QStringList devices; // every device it was queued for
    };
    // Unix time in microseconds; tests may inject one.
    using Clock = std::function<qint64()>;
    using Listener = std::function<void(const Message &)>;

    TestMailboxes();

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Called after each stored message, once it is queued.
    void setListener(Listener listener) { m_listener = std::move(listener); }
    // Stores the message and queues it for each device (duplicates
    // collapse); fills the sequence number, and the id and time unless the
    // message brings them. Returns the stored message.
    const Message &deliver(Message message, const QStringList &devices);
    // A number of the same sequence for something that is not stored (the
    // push channel's confirmations).
    quint64 takeServerMsn() { return m_nextMsn++; }
    // The messages waiting for a device, oldest first.
    QList<const Message *> pending(const QString &appId) const;
    // Drops the named messages from the device's queue; returns how many
    // were queued there. A message no queue holds any more is forgotten.
    int acknowledge(const QString &appId, const QStringList &msgIds);
    const Message *find(const QString &msgId) const;
    // The devices something waits for.
    QStringList queuedDevices() const { return m_queues.keys(); }
    quint64 lastServerMsn() const { return m_nextMsn - 1; }
    void clear();

    // A message as the control interface shows it (packet in Base64).
    static QJsonObject toJson(const Message &message);
    // "M" and 32 random hex digits.
    static QString newMessageId();

private:
    void keepUntilExpiry(const QString &msgId);
    void dropExpired();

    Clock m_clock;
    Listener m_listener;
    quint64 m_nextMsn = 1;
    QMap<QString, Message> m_messages;       // by message id
    QMap<QString, QStringList> m_queues;     // app id -> message ids, oldest first
    QMultiMap<qint64, QString> m_expiring;   // expiry (Unix seconds) -> ids every device took
};
