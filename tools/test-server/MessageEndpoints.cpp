// The message post: the packet goes into the mailbox of every device it was
// encrypted to, and the answer gives the server's message id and time. The
// download hands one stored packet back to a device it was queued for.
#include "TestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

// What a real server answers an upload it cannot take: "general server
// processing error".
constexpr int kUploadFailure = 2003;
// What it answers a download of a message the caller may not have (unknown
// id, gone, or never meant for the calling device).
constexpr int kNoSuchMessage = 16;

QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

bool sentToUser(const TestServer &server, const TestMailboxes::Message &message, const QString &serverIdHash)
{
    for (const QString &device : message.devices) {
        if (server.deviceOwner(device) == serverIdHash)
            return true;
    }
    return false;
}

}

void registerMessageEndpoints(TestServer &server)
{
    // "json_secure" names the sender (uname, appid, devid, ctr), the type,
    // the time-to-live and burn-on-read, the conversation, the devices of
    // other users ("recipients") and of the sender ("outbox"), and the
    // packet's SHA-256 ("hash"); "blob" is the packet. Only devices the
    // server knows get a copy; an upload that names none, or whose hash or
    // type does not hold, is refused as a whole.
    server.addEndpoint("/postMessage.php", true, [&server](ApiCall &call) {
        const FormPart *blob = call.form.part("blob");
        bool typeOk = false;
        const int type = call.json.value("msgType").toString().toInt(&typeOk);
        const QString hash = blob ? QString::fromLatin1(QCryptographicHash::hash(blob->body,
                                                                                 QCryptographicHash::Sha256).toHex())
                                  : QString();
        if (!blob || blob->body.isEmpty() || !typeOk || call.json.value("hash").toString() != hash)
            return server.sealedTextReply(call, QJsonObject{{"status", kUploadFailure}});
        QStringList devices;
        const QStringList named = strings(call.json.value("recipients")) + strings(call.json.value("outbox"));
        for (const QString &device : named) {
            if (!server.deviceOwner(device).isEmpty())
                devices.append(device);
        }
        if (devices.isEmpty())
            return server.sealedTextReply(call, QJsonObject{{"status", kUploadFailure}});
        TestMailboxes::Message message;
        message.senderUname = call.session->serverIdHash;
        message.senderAppId = call.session->appId;
        message.senderDevId = call.json.value("devid").toString();
        message.vGroupId = call.json.value("vgroupid").toString();
        message.msgType = type;
        message.notifyType = call.json.value("notifyMessageType").toString().toInt();
        message.ttl = call.json.value("ttl").toDouble();
        message.bor = call.json.value("bor").toDouble();
        message.hash = hash;
        message.packet = blob->body;
        const TestMailboxes::Message &stored = server.mailboxes().deliver(message, devices);
        return server.sealedTextReply(call, QJsonObject{{"status", 0},
                                                        {"msgID", stored.msgId},
                                                        {"seconds", qint64(stored.seconds)},
                                                        {"usec", stored.usec}});
    });

    // "json_secure" is the core library's download text ({"op":"downloadMsg",
    // "id"}) sealed under the caller's session. The answer is the packet as
    // it was posted, without a seal of its own: the sender's device signed
    // it. The message must be one the calling user was sent, on any of its
    // devices: a device that lost a room's state fetches the messages named
    // by another member's recovery response, and opens them with the
    // message keys that response carries. A device that acknowledged a
    // message may still fetch it while the server keeps it.
    server.addEndpoint("/downloadMessage.php", true, [&server](ApiCall &call) {
        if (call.json.value("op").toString() != QLatin1String("downloadMsg"))
            return TestServer::bareStatus(kNoSuchMessage);
        const TestMailboxes::Message *message = server.mailboxes().find(call.json.value("id").toString());
        if (!message || !sentToUser(server, *message, call.session->serverIdHash))
            return TestServer::bareStatus(kNoSuchMessage);
        return HttpResponse::bytes(message->packet);
    });
}
