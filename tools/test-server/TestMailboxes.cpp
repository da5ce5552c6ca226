/*
 * Keeps each message once in m_messages and lets the per-device queues refer to it by id.
 * deliver() numbers, queues and stores a message before telling the listener; pending() resolves a
 * queue's ids, and acknowledge() shortens it. Once no queue holds an id, the message moves to
 * m_expiring or is removed. There is no timer: expired messages are cleared during acknowledge().
 */
#include "TestMailboxes.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
constexpr qint64 kRetentionSeconds = 7 * 24 * 3600;
}

TestMailboxes::TestMailboxes()
    : m_clock([] { return QDateTime::currentMSecsSinceEpoch() * 1000; })
{
}

// The returned reference points into m_messages and holds only until that message is removed.
const TestMailboxes::Message &TestMailboxes::deliver(Message message, const QStringList &devices)
{
    if (message.msgId.isEmpty())
        message.msgId = newMessageId();
    message.serverMsn = m_nextMsn++;
    // Zero seconds means the message brought no time, and its usec is then overwritten too. A
    // clock value of 1700000000123456 becomes 1700000000 seconds and 123456 microseconds.
    if (message.seconds == 0) {
        const qint64 now = m_clock();
        message.seconds = now / 1000000;
        message.usec = int(now % 1000000);
    }
    // The list is rebuilt from the argument: "a", "", "a", "b" queues the message for a and b
    // only.
    message.devices.clear();
    for (const QString &device : devices) {
        if (device.isEmpty() || message.devices.contains(device))
            continue;
        message.devices.append(device);
        m_queues[device].append(message.msgId);
    }
    const Message &stored = *m_messages.insert(message.msgId, message);
    if (m_listener)
        m_listener(stored);
    return stored;
}

QString TestMailboxes::newMessageId()
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    return QStringLiteral("M")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
}

// The pointers lead into m_messages, so they must not be kept across an acknowledge() or clear().
QList<const TestMailboxes::Message *> TestMailboxes::pending(const QString &appId) const
{
    QList<const Message *> messages;
    for (const QString &id : m_queues.value(appId)) {
        const auto it = m_messages.constFind(id);
        if (it != m_messages.constEnd())
            messages.append(&it.value());
    }
    return messages;
}

int TestMailboxes::acknowledge(const QString &appId, const QStringList &msgIds)
{
    auto queue = m_queues.find(appId);
    if (queue == m_queues.end())
        return 0;
    int removed = 0;
    for (const QString &id : msgIds) {
        // An id not in this device's queue is not counted, so acknowledging twice has no further
        // effect.
        if (!queue->removeOne(id))
            continue;
        ++removed;
        bool held = false;
        for (const QStringList &other : qAsConst(m_queues))
            held = held || other.contains(id);
        if (!held)
            keepUntilExpiry(id);
    }
    // An empty queue is erased so that queuedDevices() names only devices with something waiting.
    if (queue->isEmpty())
        m_queues.erase(queue);
    dropExpired();
    return removed;
}

// A message every device took stays while its time-to-live runs: a
// member's device that lost a room's state fetches it by id then.
void TestMailboxes::keepUntilExpiry(const QString &msgId)
{
    const auto it = m_messages.constFind(msgId);
    if (it == m_messages.constEnd())
        return;
    // Control messages go up without a time-to-live: the server keeps
    // those for its own retention time.
    const qint64 lifetime = it->ttl > 0 ? qint64(it->ttl) : kRetentionSeconds;
    // Counted from the message's own time, not from the acknowledgement: with seconds 1000 and ttl
    // 60, it is kept until 1060 if acknowledged at 1030, and removed at once at 1100.
    const qint64 expiry = it->seconds + lifetime;
    if (expiry > m_clock() / 1000000)
        m_expiring.insert(expiry, msgId);
    else
        m_messages.remove(msgId);
}

void TestMailboxes::dropExpired()
{
    const qint64 nowSeconds = m_clock() / 1000000;
    // The map is sorted by expiry, so the loop can stop at the first later key. take() removes one
    // entry at a time, which covers several ids expiring in the same second.
    while (!m_expiring.isEmpty() && m_expiring.firstKey() <= nowSeconds)
        m_messages.remove(m_expiring.take(m_expiring.firstKey()));
}

const TestMailboxes::Message *TestMailboxes::find(const QString &msgId) const
{
    const auto it = m_messages.constFind(msgId);
    return it == m_messages.constEnd() ? nullptr : &it.value();
}

// The sequence number runs on, so numbers given out before are not used again.
void TestMailboxes::clear()
{
    m_messages.clear();
    m_expiring.clear();
    m_queues.clear();
}

// The sequence number is cast because QJsonValue has no constructor for unsigned 64-bit numbers.
QJsonObject TestMailboxes::toJson(const Message &message)
{
    return QJsonObject{{"msgID", message.msgId},
                       {"serverMsn", qint64(message.serverMsn)},
                       {"sender", message.senderUname},
                       {"senderAppId", message.senderAppId},
                       {"senderDevId", message.senderDevId},
                       {"vgroupid", message.vGroupId},
                       {"msgType", message.msgType},
                       {"notifyMessageType", message.notifyType},
                       {"ttl", message.ttl},
                       {"bor", message.bor},
                       {"seconds", qint64(message.seconds)},
                       {"usec", message.usec},
                       {"hash", message.hash},
                       {"packet", QString::fromLatin1(message.packet.toBase64())}};
}
