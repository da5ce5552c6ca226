// The conversation backup and the device link.
//
// "/setGroupBackup.php" keeps the "blob" part as the client sealed it (under
// a key of the account's devices the server never has) when the sealed JSON
// names its SHA-256 ("hash") and a version ("ver"), and answers the sealed
// {"status":0} (5 otherwise); "/getGroupBackup.php" (the core library's
// "downloadConvos" text) answers the stored bytes, or the bare status 16
// when there is none.
//
// "/pushNewDevice.php" (sealed) takes "devicePayload" and optionally
// "messagePayload" (Base64 of DeviceToDevice envelopes) and relays them to
// the newest socket of the caller's account waiting on "/push-device"; it
// answers the bare status 0, 16 when no device waits, 5 without a device
// payload.
#include "TestDeviceLink.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <memory>

namespace {

constexpr int kBadRequest = 5;
constexpr int kNoBackup = 16;

struct ConvoBackups {
    struct Backup {
        QByteArray blob;
        qint64 version = 0;
    };
    QMap<QString, Backup> byUser; // server ID hash -> the last upload
};

HttpResponse setGroupBackup(TestServer &server, ConvoBackups &store, ApiCall &call)
{
    const FormPart *blob = call.form.part("blob");
    const QByteArray digest = blob ? QCryptographicHash::hash(blob->body, QCryptographicHash::Sha256).toHex()
                                   : QByteArray();
    if (!blob || blob->body.isEmpty() || digest != call.json.value("hash").toString().toLatin1()
        || !call.json.contains("ver"))
        return server.sealedTextReply(call, QJsonObject{{"status", kBadRequest}});
    store.byUser.insert(call.session->serverIdHash,
                        ConvoBackups::Backup{blob->body, qint64(call.json.value("ver").toDouble())});
    return server.sealedTextReply(call, QJsonObject{{"status", 0}});
}

HttpResponse getGroupBackup(ConvoBackups &store, ApiCall &call)
{
    if (call.json.value("op").toString() != QLatin1String("downloadConvos"))
        return TestServer::bareStatus(-2);
    const auto found = store.byUser.constFind(call.session->serverIdHash);
    return found == store.byUser.constEnd() ? TestServer::bareStatus(kNoBackup) : HttpResponse::bytes(found->blob);
}

HttpResponse pushNewDevice(TestDeviceLink &link, ApiCall &call)
{
    const QByteArray device = QByteArray::fromBase64(call.json.value("devicePayload").toString().toLatin1());
    const QByteArray message = QByteArray::fromBase64(call.json.value("messagePayload").toString().toLatin1());
    if (device.isEmpty())
        return TestServer::bareStatus(kBadRequest);
    return TestServer::bareStatus(link.relay(call.session->serverIdHash, device, message));
}

// {"user": server ID hash}: the stored conversation backup, Base64.
HttpResponse backupControl(const ConvoBackups &store, const QByteArray &body)
{
    const QString user = QJsonDocument::fromJson(body).object().value("user").toString();
    const auto found = store.byUser.constFind(user);
    QJsonObject answer{{"found", found != store.byUser.constEnd()}};
    if (found != store.byUser.constEnd()) {
        answer.insert("blob", QString::fromLatin1(found->blob.toBase64()));
        answer.insert("version", double(found->version));
    }
    return HttpResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace

void registerBackupEndpoints(TestServer &server)
{
    auto backups = std::make_shared<ConvoBackups>();
    auto *link = new TestDeviceLink(&server);
    server.addEndpoint("/setGroupBackup.php", true, [&server, backups](ApiCall &call) {
        return setGroupBackup(server, *backups, call);
    });
    server.addEndpoint("/getGroupBackup.php", true, [backups](ApiCall &call) { return getGroupBackup(*backups, call); });
    server.addEndpoint("/pushNewDevice.php", true, [link](ApiCall &call) { return pushNewDevice(*link, call); });
    server.addSocketRoute("/push-device", [link](QSslSocket *socket) { link->adopt(socket); });
    server.addControl("/_control/convoBackup", [backups](const QByteArray &body) {
        return backupControl(*backups, body);
    });
    server.addControl("/_control/deviceLink", [link](const QByteArray &body) {
        return HttpResponse::json(
            QJsonDocument(link->control(QJsonDocument::fromJson(body).object())).toJson(QJsonDocument::Compact));
    });
}
