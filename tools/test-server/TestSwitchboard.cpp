/*
 * Runs the push channel of the test server: it takes over TLS sockets, matches each upgrade to a
 * session by its headers, and exchanges sealed protobuf frames with the client. A new client gets
 * a logon answer, then its waiting mailbox messages, then whatever is stored, confirmed or
 * commanded later. Outgoing frames normally pass through sendFrame(), which queues them while a
 * backlog drains. Uploads go into the mailboxes, whose listener announces them to connected
 * devices. Scripts and switches set through control() change the logon answers and confirmations
 * that follow, so a test sets them before the client acts.
 */
#include "TestSwitchboard.h"

#include "Switchboard.pb.h"
#include "ZemvoBodyContent.h"

#include <google/protobuf/unknown_field_set.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

namespace {
const QByteArray kChannelPath = "/switchboard";

// The clock gives milliseconds, so the last three digits are always zero: 1234 ms becomes 1234000.
// The unit matches the time handleUpload() computes from a stored message.
qint64 nowMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

QByteArray serialize(const SwitchboardMessage &frame)
{
    std::string bytes;
    if (!frame.SerializeToString(&bytes))
        return QByteArray();
    return QByteArray(bytes.data(), int(bytes.size()));
}

// These names appear as "kind" in the log of received frames. A frame with content outside the
// named cases is "other"; one that parsed without any content is "none".
const char *kindName(const SwitchboardMessage &frame)
{
    switch (frame.content_case()) {
    case SwitchboardMessage::kDeviceSync: return "device_sync";
    case SwitchboardMessage::kPresence: return "presence";
    case SwitchboardMessage::kSendMessage: return "send_message";
    case SwitchboardMessage::CONTENT_NOT_SET: return "none";
    default: return "other";
    }
}
}

TestSwitchboard::TestSwitchboard(TestSessions &sessions, TestMailboxes &mailboxes, QObject *parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_mailboxes(mailboxes)
    , m_server(QStringLiteral("zemvo-test-server"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &TestSwitchboard::slotNewConnection);
    // The listener captures this object, so the destructor has to remove it before the object goes
    // away.
    m_mailboxes.setListener([this](const TestMailboxes::Message &message) { announce(message); });
}

TestSwitchboard::~TestSwitchboard()
{
    m_mailboxes.setListener(nullptr);
    for (Client *client : m_clients) {
        if (client->socket)
            client->socket->abort();
        delete client;
    }
}

bool TestSwitchboard::isChannelPath(const QByteArray &path)
{
    // An exact comparison: "/switchboard/" is not the channel.
    return path == kChannelPath;
}

// The TLS layer stays below the web socket: the server of web sockets only
// reads the upgrade from it and frames what follows.
void TestSwitchboard::adopt(QSslSocket *socket)
{
    // The web socket drops every connection of its transport, so only a
    // guarded pointer tells when the transport is gone.
    m_transports.removeAll(nullptr);
    // Listed before the socket is handed over, so acceptClient() can find the transport whenever
    // the upgrade completes.
    m_transports.append(socket);
    m_server.handleConnection(socket);
}

void TestSwitchboard::slotNewConnection()
{
    // Takes all upgraded sockets that are waiting, not just one per signal; the null pointer at
    // the end of the queue stops the loop.
    while (QWebSocket *socket = m_server.nextPendingConnection())
        acceptClient(socket);
}

void TestSwitchboard::acceptClient(QWebSocket *socket)
{
    const QNetworkRequest request = socket->request();
    // HTTP header names ignore case, so they are stored in lower case and the lookups here and in
    // the other methods use lower case.
    QJsonObject headers;
    for (const QByteArray &name : request.rawHeaderList())
        headers.insert(QString::fromLatin1(name.toLower()), QString::fromLatin1(request.rawHeader(name)));
    // Logged before the credentials are checked, so refused upgrades show up in the "state" answer
    // too.
    m_connections.append(headers);
    const QString user = headers.value("zemvo-user").toString();
    const QString app = headers.value("zemvo-appid").toString();
    TestSessions::Session *session = m_sessions.findByCredentials(user, app, headers.value("zemvo-auth-token").toString());
    if (!session || headers.value("zemvo-api-version").toString() != QLatin1String("2")) {
        // No session to seal a refusal with: the channel closes unanswered.
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Unauthorized"));
        socket->deleteLater();
        return;
    }
    auto *client = new Client;
    client->socket = socket;
    // The web socket does not give out the socket below it, so the peer port, the same on both,
    // finds it. Only the "silence" command needs the transport; it stays null when none matches.
    for (const QPointer<QSslSocket> &transport : m_transports) {
        if (transport && transport->peerPort() == socket->peerPort())
            client->transport = transport;
    }
    client->user = user;
    client->app = app;
    client->headers = headers;
    m_clients.append(client);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, client](const QByteArray &message) { receive(client, message); });
    // The client leaves m_clients before it is deleted, so clientOf() and a drain still waiting on
    // a timer no longer find it. The socket is the sender of this very signal and may only be
    // deleted later, from the event loop.
    connect(socket, &QWebSocket::disconnected, this, [this, client]() {
        m_clients.removeOne(client);
        if (client->socket)
            client->socket->deleteLater();
        delete client;
    });
    // The stored backlog is sent from within sendLogon(), so a client without a logon answer does
    // not get its waiting messages either.
    if (m_answerLogon)
        sendLogon(client);
}

// Looks the session up anew for each use instead of keeping a pointer in the client, because
// adopt() may replace the entry and free its state. The result is null when the headers of the
// upgrade no longer match a session.
TestSessions::Session *TestSwitchboard::sessionOf(const Client *client)
{
    return m_sessions.findByCredentials(client->user, client->app, client->headers.value("zemvo-auth-token").toString());
}

// While a login-time backlog goes out, later frames queue behind it, so a
// device sees them in the order they were sent.
void TestSwitchboard::sendFrame(Client *client, const SwitchboardMessage &frame)
{
    // The queued entry has an empty message id, which tells drainOutgoing() that the frame is
    // ready to send. It is queued in plain form and sealed only in sendNow(), so frames are sealed
    // in the order they leave.
    if (client->draining)
        client->outgoing.push_back({QString(), serialize(frame)});
    else
        sendNow(client, serialize(frame));
}

void TestSwitchboard::sendNow(Client *client, const QByteArray &frame)
{
    TestSessions::Session *session = sessionOf(client);
    // Without a session there is nothing to seal with, and without a socket nowhere to send: the
    // frame is dropped silently.
    if (!session || !client->socket)
        return;
    const QByteArray sealed = m_sessions.seal(session, frame);
    client->socket->sendBinaryMessage(sealed);
}

void TestSwitchboard::sendLogon(Client *client)
{
    // m_logonTimes counts the answers that still use the override: 2 covers two logons and the
    // third is normal again. A negative count is not decremented and so lasts until the next
    // "logon" command.
    const bool overridden = m_logonTimes != 0;
    const QJsonObject o = overridden ? m_logon : QJsonObject();
    if (m_logonTimes > 0)
        --m_logonTimes;
    // Creates the record on the first logon. It is kept by app id and not by connection, so the
    // highest client number survives a reconnect.
    Device &device = m_devices[client->app];
    SwitchboardMessage frame;
    SwitchboardMessage_Logon *logon = frame.mutable_logon();
    logon->set_response(o.value("response").toBool(true));
    logon->set_api_version(2);
    // JSON numbers are doubles, so the value passes through one; whole numbers are exact up to
    // 2^53.
    logon->set_last_received_client_msn(
        quint64(o.value("lastReceivedClientMsn").toDouble(double(device.lastReceivedClientMsn))));
    logon->mutable_feature_flags()->set_message_upload(o.value("messageUpload").toBool(true));
    // A missing or unreadable header gives 0, and then every waiting message with a number above 0
    // counts as new.
    const quint64 after = client->headers.value("zemvo-last-msg-id").toString().toULongLong();
    int pending = 0;
    for (const TestMailboxes::Message *message : m_mailboxes.pending(client->app))
        pending += message->serverMsn > after ? 1 : 0;
    // An override is sent even when it is 0, whatever the mailbox holds. Without one, the field
    // stays unset when nothing is waiting.
    if (o.contains("pendingMessagesCount"))
        logon->set_pending_messages_count(o.value("pendingMessagesCount").toInt());
    else if (pending)
        logon->set_pending_messages_count(pending);
    // A new client is not draining yet, so the logon leaves directly, ahead of the backlog queued
    // below.
    sendFrame(client, frame);
    // After a refusing logon nothing is delivered or acknowledged; the mailbox stays as it was for
    // the next try.
    if (!logon->response())
        return;
    deliverStored(client, after);
    // sendFrame() puts the end mark behind a backlog that is still draining, so it never overtakes
    // stored messages.
    if (m_autoSyncEnd) {
        SwitchboardMessage end;
        end.mutable_sync_end();
        sendFrame(client, end);
    }
}

// The login-time delivery: everything waiting for the device after its last
// message number, oldest first; what that number covers the device has, so
// it leaves the mailbox.
void TestSwitchboard::deliverStored(Client *client, quint64 after)
{
    QStringList received;
    for (const TestMailboxes::Message *message : m_mailboxes.pending(client->app)) {
        // With 5 as the last number, messages 4 and 5 are acknowledged and 6 is queued. Only the
        // id is queued; the frame is built when its turn comes.
        if (message->serverMsn <= after)
            received.append(message->msgId);
        else
            client->outgoing.push_back({message->msgId, QByteArray()});
    }
    // Called after the loop, because it takes messages out of the mailbox the loop is reading.
    m_mailboxes.acknowledge(client->app, received);
    if (client->outgoing.empty())
        return;
    // Set before the first slice, so a message that arrives between two slices queues behind the
    // backlog.
    client->draining = true;
    drainOutgoing(client);
}

// A server streams a backlog: a slice of frames per turn of the event loop,
// so the channel's upgrade answer and the first messages leave at once
// instead of after the whole backlog is sealed.
void TestSwitchboard::drainOutgoing(Client *client)
{
    // A backlog of 600 entries leaves as 256, 256 and 88 in three turns. The first slice goes out
    // within the call, the others from the timer below.
    constexpr int kSlice = 256;
    for (int sent = 0; sent < kSlice && !client->outgoing.empty(); ++sent) {
        const Client::Outgoing next = std::move(client->outgoing.front());
        client->outgoing.pop_front();
        // An empty id marks a frame that sendFrame() queued; otherwise the id names a stored
        // message, looked up only now. An id that is no longer found sends nothing but still
        // counts towards the slice.
        if (next.msgId.isEmpty()) {
            sendNow(client, next.frame);
        } else if (const TestMailboxes::Message *message = m_mailboxes.find(next.msgId)) {
            sendNow(client, serialize(downloadFrame(*message))); // unless it expired meanwhile
        }
    }
    // Draining ends only with an empty queue. Clearing the flag earlier would let a new frame pass
    // those still waiting.
    if (client->outgoing.empty()) {
        client->draining = false;
        return;
    }
    // The client may be deleted before the timer fires, so the callback searches for its address
    // in the list before it reads from it. A new client could have been given the same address;
    // comparing the socket tells the two apart.
    const QPointer<QWebSocket> socket = client->socket;
    QTimer::singleShot(0, this, [this, client, socket]() {
        // A client that went away took its queue with it.
        if (socket && m_clients.contains(client) && client->socket == socket)
            drainOutgoing(client);
    });
}

// A newly stored message goes at once to each connected device it waits for.
void TestSwitchboard::announce(const TestMailboxes::Message &message)
{
    // One plain frame serves all devices, as sendNow() seals it for each under its own session. A
    // device that is not connected is skipped here and gets the message at its next logon.
    const SwitchboardMessage frame = downloadFrame(message);
    for (const QString &app : message.devices) {
        if (Client *client = clientOf(app))
            sendFrame(client, frame);
    }
}

SwitchboardMessage TestSwitchboard::downloadFrame(const TestMailboxes::Message &message)
{
    SwitchboardMessage frame;
    SwitchboardMessage_DownloadMessage *d = frame.mutable_download_message();
    d->set_message_id(message.msgId.toStdString());
    d->set_message_type(message.msgType);
    d->set_timestamp(message.seconds);
    d->set_micro_secs(message.usec);
    d->set_from_appid(message.senderAppId.toStdString());
    d->set_from_uname(message.senderUname.toStdString());
    d->set_message_body(message.packet.toStdString());
    d->set_vgroup_id(message.vGroupId.toStdString());
    // The number a client names in "zemvo-last-msg-id" at its next logon is compared with this one
    // to decide what it already has.
    d->set_seq_number(qint64(message.serverMsn));
    return frame;
}

// Finds the oldest listed connection of the app id that still has its socket, or null. release()
// searches from the newest end instead.
TestSwitchboard::Client *TestSwitchboard::clientOf(const QString &app)
{
    for (Client *client : m_clients) {
        if (client->app == app && client->socket)
            return client;
    }
    return nullptr;
}

void TestSwitchboard::receive(Client *client, const QByteArray &envelope)
{
    TestSessions::Session *session = sessionOf(client);
    const QByteArray plain = session ? m_sessions.openEnvelope(session, envelope) : QByteArray();
    SwitchboardMessage frame;
    // A missing session, an envelope that does not open and an empty payload all end up here as
    // empty text. The frame is logged as "unreadable" and the connection stays open.
    if (plain.isEmpty() || !frame.ParseFromArray(plain.constData(), plain.size())) {
        m_received.append(QJsonObject{{"app", client->app}, {"kind", "unreadable"}});
        return;
    }
    QJsonObject entry = describe(frame);
    entry.insert("app", client->app);
    m_received.append(entry);
    // Only uploads have an effect; the other kinds, such as presence and device sync, are just
    // logged for the test to read.
    if (frame.content_case() == SwitchboardMessage::kSendMessage)
        handleUpload(client, frame);
}

// Stores the packet for every named device of the recipients and of the
// sender's own other devices, then confirms it to the sender (unless a
// script says otherwise).
void TestSwitchboard::handleUpload(Client *client, const SwitchboardMessage &frame)
{
    const SwitchboardMessage_SendMessage &upload = frame.send_message();
    Device &sender = m_devices[client->app];
    // Keeps the highest number seen: after 9, a repeated upload with 7 leaves it at 9. It also
    // rises when a script then answers with an error.
    sender.lastReceivedClientMsn = qMax(sender.lastReceivedClientMsn, quint64(upload.client_msn()));
    ConfirmScript script;
    // Each upload uses up one script, in the order they were queued, even if the script only
    // delays or suppresses the confirmation.
    if (!m_confirmScripts.isEmpty())
        script = m_confirmScripts.takeFirst();
    QString messageId;
    qint64 micros = nowMicros();
    // With a scripted error nothing is stored: the confirmation carries an empty message id and
    // the current time.
    if (script.errorCode == 0) {
        TestMailboxes::Message message;
        message.senderUname = client->user;
        message.senderAppId = client->app;
        message.senderDevId = QString::fromStdString(upload.sender().device_id());
        message.vGroupId = QString::fromStdString(upload.vgroup_id());
        message.msgType = int(upload.message_type());
        message.notifyType = upload.has_notify_message_type() ? int(upload.notify_message_type()) : 0;
        message.hash = QString::fromStdString(upload.message_hash());
        message.packet = QByteArray::fromStdString(upload.encrypted_message());
        QStringList devices;
        for (const auto &target : upload.recipients())
            devices.append(QString::fromStdString(target.app_id()));
        for (const auto &target : upload.outbox())
            devices.append(QString::fromStdString(target.app_id()));
        // The uploading device has the message; only the others get it.
        devices.removeAll(QString());
        // A device may be named among both the recipients and the outbox, so removeAll() takes out
        // each mention of the sender.
        devices.removeAll(client->app);
        if (!devices.isEmpty()) {
            const TestMailboxes::Message &stored = m_mailboxes.deliver(message, devices);
            messageId = stored.msgId;
            // The confirmation gives the time of the stored message in microseconds: 12 s and 345
            // µs become 12000345.
            micros = stored.seconds * 1000000 + stored.usec;
        } else {
            // With no other device to deliver to, nothing is stored, but the sender still gets an
            // id for its message.
            messageId = TestMailboxes::newMessageId();
        }
    }
    // Checked after the delivery, so the recipients have the message while the sender never hears
    // of it.
    if (script.skip)
        return;
    const HeldConfirmation confirmation{upload.client_msn(), messageId, micros, script.errorCode, script.errorDetail};
    // Held by app id and not by connection, so the confirmation outlives a disconnect and can go
    // to a later connection of the same device.
    if (script.hold)
        m_held[client->app].append(confirmation);
    else
        sendConfirmation(client, confirmation);
}

void TestSwitchboard::sendConfirmation(Client *client, const HeldConfirmation &confirmation)
{
    SwitchboardMessage answer;
    SwitchboardMessage_SendMessageConfirmation *c = answer.mutable_send_confirmation();
    c->set_client_msn(confirmation.clientMsn);
    c->set_server_msn(m_mailboxes.takeServerMsn());
    c->set_message_id(confirmation.messageId.toStdString());
    c->set_timestamp(quint64(confirmation.micros));
    // Codes 0 to 8 go through the generated enum. Others, say 42, are written as a raw varint
    // under field number 5, so a test can send a code outside the enum. A negative code is widened
    // first: -1 is sent as 2^64 - 1.
    if (confirmation.errorCode >= 0 && confirmation.errorCode <= 8)
        c->set_error_code(SwitchboardMessage_SendMessageConfirmation_ErrorCode(confirmation.errorCode));
    else
        c->mutable_unknown_fields()->AddVarint(5, quint64(confirmation.errorCode));
    if (!confirmation.errorDetail.isEmpty())
        c->set_error_detail(confirmation.errorDetail.toStdString());
    sendFrame(client, answer);
}

// "release": the confirmations held for a device go to its connection now,
// in upload order, each with a new server number (the device may have
// taken later ones meanwhile).
HttpResponse TestSwitchboard::release(const QJsonObject &command)
{
    const QString app = command.value("app").toString();
    // The newest connection: one of a process that was killed may linger.
    Client *client = nullptr;
    for (auto it = m_clients.crbegin(); it != m_clients.crend() && !client; ++it) {
        if ((*it)->app == app && (*it)->socket && (*it)->socket->isValid())
            client = *it;
    }
    // Answered before the held list is taken, so the confirmations are kept for a later release
    // once the device has connected.
    if (!client)
        return HttpResponse::text("no such client", 404);
    // take() also removes the list, so a second release with no uploads in between reports 0.
    const QList<HeldConfirmation> held = m_held.take(app);
    for (const HeldConfirmation &confirmation : held)
        sendConfirmation(client, confirmation);
    return HttpResponse::json(QJsonDocument(QJsonObject{{"ok", true}, {"released", held.size()}})
                                  .toJson(QJsonDocument::Compact));
}

QJsonObject TestSwitchboard::describe(const SwitchboardMessage &frame) const
{
    QJsonObject entry{{"kind", QString::fromLatin1(kindName(frame))}};
    if (frame.has_send_message()) {
        const auto &m = frame.send_message();
        QJsonArray recipients, outbox;
        for (const auto &t : m.recipients())
            recipients.append(QString::fromStdString(t.app_id()));
        for (const auto &t : m.outbox())
            outbox.append(QString::fromStdString(t.app_id()));
        // The packet is binary and may contain zero bytes, so its length is passed along; in the
        // log it appears as Base64.
        const QByteArray body(m.encrypted_message().data(), int(m.encrypted_message().size()));
        entry.insert("clientMsn", double(m.client_msn()));
        entry.insert("vgroupId", QString::fromStdString(m.vgroup_id()));
        entry.insert("messageType", int(m.message_type()));
        entry.insert("hash", QString::fromStdString(m.message_hash()));
        // The comparison is with lower-case hex, as toHex() writes it; the same hash in upper case
        // counts as a mismatch.
        entry.insert("hashMatches", QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()
                                        == QByteArray::fromStdString(m.message_hash()));
        entry.insert("senderApp", QString::fromStdString(m.sender().app_id()));
        entry.insert("senderUser", QString::fromStdString(m.sender().username_hash()));
        entry.insert("recipients", recipients);
        entry.insert("outbox", outbox);
        entry.insert("body", QString::fromLatin1(body.toBase64()));
        if (m.has_notify_message_type())
            entry.insert("notifyMessageType", int(m.notify_message_type()));
    } else if (frame.has_presence()) {
        entry.insert("status", int(frame.presence().status()));
    } else if (frame.has_device_sync()) {
        QJsonArray groups;
        for (const auto &g : frame.device_sync().vgroup())
            groups.append(QJsonObject{{"vgroupId", QString::fromStdString(g.vgroup_id())},
                                      {"readTime", double(g.read_time())},
                                      {"secs", double(g.secs())},
                                      {"microSecs", double(g.micro_secs())}});
        entry.insert("vgroups", groups);
        entry.insert("unread", frame.device_sync().unread_message_count());
    }
    return entry;
}

// Commands ("op"): "logon" (the next answers: response, messageUpload,
// lastReceivedClientMsn, pendingMessagesCount; times, -1 for all;
// answer false: send none), "syncEnd" (auto: sync_end after each
// delivery, or send one now), "confirm" (scripts for the next uploads:
// errorCode, skip, errorDetail, hold: kept back), "release" (the held
// confirmations of a device, to its current connection), "store" (a download for a device, stored
// and sent when it is connected), "event" (a server event to every client
// of a device), "close" (code, reason), "silence" (stop reading a
// device's socket: no pongs, no frames; it is dropped after dropAfterMs),
// "state" (connections, received frames, devices).
HttpResponse TestSwitchboard::control(const QJsonObject &command)
{
    const QString op = command.value("op").toString();
    if (op == QLatin1String("logon")) {
        // The whole command is kept, and sendLogon() picks out the members it knows; those left
        // out fall back to the normal values. "times": 0 ends an override.
        m_logon = command;
        m_logonTimes = command.value("times").toInt(1);
        // A "logon" command without "answer" turns the answers on again after an earlier one
        // switched them off.
        m_answerLogon = command.value("answer").toBool(true);
    } else if (op == QLatin1String("syncEnd")) {
        // With "auto" present only the switch changes and no frame is sent, even if "app" is given
        // too.
        if (command.contains("auto"))
            m_autoSyncEnd = command.value("auto").toBool();
        else if (Client *client = clientOf(command.value("app").toString())) {
            SwitchboardMessage end;
            end.mutable_sync_end();
            sendFrame(client, end);
        }
    } else if (op == QLatin1String("confirm")) {
        for (const QJsonValue &value : command.value("scripts").toArray()) {
            const QJsonObject o = value.toObject();
            // Scripts are added to those still waiting, so several commands build up one queue.
            m_confirmScripts.append(ConfirmScript{o.value("errorCode").toInt(), o.value("skip").toBool(),
                                                  o.value("errorDetail").toString(), o.value("hold").toBool()});
        }
    } else if (op == QLatin1String("release")) {
        return release(command);
    } else if (op == QLatin1String("store")) {
        return store(command);
    } else if (op == QLatin1String("event")) {
        return event(command);
    } else if (op == QLatin1String("close")) {
        if (Client *client = clientOf(command.value("app").toString()))
            client->socket->close(QWebSocketProtocol::CloseCode(command.value("code").toInt(1000)),
                                  command.value("reason").toString());
    } else if (op == QLatin1String("silence")) {
        Client *client = clientOf(command.value("app").toString());
        if (!client || !client->transport)
            return HttpResponse::text("no such client", 404);
        // Cuts every receiver off from the socket's readyRead signal, the web socket among them.
        // It no longer learns of incoming data and so answers no ping, while the connection itself
        // stays up.
        QObject::disconnect(client->transport, &QIODevice::readyRead, nullptr, nullptr);
        // The timer holds its own guarded pointer, because the client and the transport may both
        // be gone before it fires.
        QPointer<QSslSocket> transport = client->transport;
        QTimer::singleShot(command.value("dropAfterMs").toInt(2000), this, [transport]() {
            if (transport)
                transport->abort();
        });
    } else if (op == QLatin1String("state")) {
        // Joins the devices that logged on or uploaded with those that only have queued messages;
        // a device in both lists is named once.
        QStringList apps = m_devices.keys() + m_mailboxes.queuedDevices();
        apps.removeDuplicates();
        QJsonObject devices;
        // value() reads without creating a record, so asking for the state does not change it.
        for (const QString &app : qAsConst(apps))
            devices.insert(app, QJsonObject{{"lastReceivedClientMsn", double(m_devices.value(app).lastReceivedClientMsn)},
                                            {"stored", m_mailboxes.pending(app).size()}});
        QJsonArray connected;
        for (const Client *client : m_clients)
            connected.append(client->app);
        return HttpResponse::json(QJsonDocument(QJsonObject{{"connections", m_connections},
                                                            {"received", m_received},
                                                            {"devices", devices},
                                                            {"connected", connected},
                                                            {"lastServerMsn", double(m_mailboxes.lastServerMsn())}})
                                      .toJson(QJsonDocument::Compact));
    } else {
        return HttpResponse::text("no such switchboard command", 404);
    }
    // Reached by the commands that have no answer of their own.
    return HttpResponse::json("{\"ok\":true}");
}

// "store": a message for one device, kept in its mailbox (and sent at once
// when it is connected); "copies" > 1 sends the same frame again, with its
// number: duplicates.
HttpResponse TestSwitchboard::store(const QJsonObject &command)
{
    const QString app = command.value("app").toString();
    if (app.isEmpty())
        return HttpResponse::text("app is required", 400);
    TestMailboxes::Message message;
    message.msgId = command.value("messageId").toString();
    message.msgType = command.value("messageType").toInt(ZemvoBodyContent::MsgType_Text);
    message.seconds = qint64(command.value("timestamp").toDouble());
    message.usec = command.value("microSecs").toInt();
    message.senderAppId = command.value("fromApp").toString();
    message.senderUname = command.value("fromUser").toString();
    message.packet = QByteArray::fromBase64(command.value("body").toString().toLatin1());
    message.vGroupId = command.value("vgroupId").toString();
    const TestMailboxes::Message &stored = m_mailboxes.deliver(message, {app});
    const int copies = qMax(1, command.value("copies").toInt(1));
    if (Client *client = clientOf(app)) {
        const SwitchboardMessage frame = downloadFrame(stored);
        // Starts at 1 because the mailbox listener has already sent the first copy: "copies": 3
        // adds two more here. All are built from the same stored message and so share its id and
        // number. A device that is not connected gets no extra copies.
        for (int i = 1; i < copies; ++i)
            sendFrame(client, frame);
    }
    return HttpResponse::json(QJsonDocument(TestMailboxes::toJson(stored)).toJson(QJsonDocument::Compact));
}

// kind: "kick" (code), "settings" (settings: JSON object), "deviceSync"
// (vgroups), "alert" (text), "deviceAdd", "deviceVerification" (code,
// newDeviceType, hide), "deleteUser", "raw" (Base64 of a plain frame;
// "sealed": false sends the bytes as they are).
HttpResponse TestSwitchboard::event(const QJsonObject &command)
{
    Client *client = clientOf(command.value("app").toString());
    // Events are not stored, so unlike "store" this needs the device to be connected.
    if (!client)
        return HttpResponse::text("no such client", 404);
    const QString kind = command.value("kind").toString();
    SwitchboardMessage frame;
    if (kind == QLatin1String("kick")) {
        frame.mutable_kick_user()->set_reason("ignored by clients");
        const int code = command.value("code").toInt();
        // As with the confirmation codes, a code outside 0 to 6 is written as a raw varint, here
        // under field number 2.
        if (code >= 0 && code <= 6)
            frame.mutable_kick_user()->set_code(SwitchboardMessage_KickUser_KickCode(code));
        else
            frame.mutable_kick_user()->mutable_unknown_fields()->AddVarint(2, quint64(code));
    } else if (kind == QLatin1String("settings")) {
        const QByteArray json = QJsonDocument(command.value("settings").toObject()).toJson(QJsonDocument::Compact);
        // The settings travel as Base64 of compact JSON. A "raw" string replaces that text
        // unchanged, so a test can send settings that do not decode.
        frame.mutable_new_settings()->set_settings(
            command.contains("raw") ? command.value("raw").toString().toStdString() : json.toBase64().toStdString());
    } else if (kind == QLatin1String("deviceSync")) {
        SwitchboardMessage_DeviceSync *sync = frame.mutable_device_sync();
        for (const QJsonValue &value : command.value("vgroups").toArray()) {
            const QJsonObject o = value.toObject();
            SwitchboardMessage_Vgroup *g = sync->add_vgroup();
            g->set_vgroup_id(o.value("vgroupId").toString().toStdString());
            g->set_read_time(quint64(o.value("readTime").toDouble()));
            g->set_secs(quint64(o.value("secs").toDouble()));
            g->set_micro_secs(quint64(o.value("microSecs").toDouble()));
        }
    } else if (kind == QLatin1String("alert")) {
        frame.mutable_alert()->set_text(command.value("text").toString().toStdString());
    } else if (kind == QLatin1String("deviceAdd")) {
        frame.mutable_device_add()->set_accept_message_backup(command.value("acceptBackup").toBool());
        frame.mutable_device_add()->set_hide_request(command.value("hide").toBool());
    } else if (kind == QLatin1String("deviceVerification")) {
        SwitchboardMessage_DeviceAddVerification *v = frame.mutable_device_verification();
        // Each field is set only when the command names it, so a test can also send the frame with
        // fields missing.
        if (command.contains("code"))
            v->set_code(command.value("code").toString().toStdString());
        if (command.contains("hide"))
            v->set_hide_request(command.value("hide").toBool());
        if (command.contains("newDeviceType"))
            v->set_new_device_type(command.value("newDeviceType").toInt());
    } else if (kind == QLatin1String("deleteUser")) {
        // The message has nothing to fill in; the call alone selects it as the content of the
        // frame.
        frame.mutable_delete_user();
    } else if (kind == QLatin1String("raw")) {
        const QByteArray bytes = QByteArray::fromBase64(command.value("frame").toString().toLatin1());
        TestSessions::Session *session = sessionOf(client);
        // Raw bytes go straight to the socket and not through sendFrame(), so they do not wait
        // behind a draining backlog and need not be a valid frame.
        if (!command.value("sealed").toBool(true))
            client->socket->sendBinaryMessage(bytes);
        else if (session)
            client->socket->sendBinaryMessage(m_sessions.seal(session, bytes));
        return HttpResponse::json("{\"ok\":true}");
    } else {
        return HttpResponse::text("no such event", 404);
    }
    sendFrame(client, frame);
    return HttpResponse::json("{\"ok\":true}");
}
