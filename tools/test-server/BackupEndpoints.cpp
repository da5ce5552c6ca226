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
//
// "/addDevice.php" (sealed to the server key: the new device has no session
// yet) makes the device a device of the account once ("transactionID",
// "zemvoHash", "device" with its public values): only for a transaction
// whose new-device socket took a hand-over from a device of that account.
// Bare statuses: 0, 2 no such account, 5 incomplete, -43 not handed over
// (or used already), -2 does not open.
#include "TestDeviceLink.h"
#include "TestRegistry.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <memory>

namespace {

constexpr int kInvalidUserName = 2;
constexpr int kBadRequest = 5;
constexpr int kNotHandedOver = -43;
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

HttpResponse addDevice(TestServer &server, TestDeviceLink &link, ApiCall &call)
{
    const QJsonObject json = server.registrationJson(call);
    if (json.isEmpty())
        return TestServer::bareStatus(-2);
    const QString user = json.value("zemvoHash").toString();
    TestRegistry::Account *account = server.registry().account(user);
    if (!account)
        return TestServer::bareStatus(kInvalidUserName);
    const QJsonObject device = json.value("device").toObject();
    const QString appId = device.value("appID").toString();
    TestRegistry::App app;
    app.nodePub = device.value("pubSigningKey").toString();
    app.nodeSig = device.value("signature").toString();
    app.dev = device.value("srvCommID").toString();
    if (appId.isEmpty() || app.nodePub.isEmpty() || app.nodeSig.isEmpty() || app.dev.isEmpty())
        return TestServer::bareStatus(kBadRequest);
    if (!link.takeApproval(user, json.value("transactionID").toString()))
        return TestServer::bareStatus(kNotHandedOver);
    const QJsonObject fallback = device.value("initialFallbackKey").toObject();
    if (!fallback.isEmpty())
        app.keys.append(TestRegistry::Key{fallback.value("eccid").toInt(), fallback.value("eccpub").toString(),
                                          fallback.value("eccsig").toString(), true});
    account->apps.insert(appId, app);
    return TestServer::bareStatus(server.registry().save() ? 0 : -1);
}

// {"user": server ID hash}: the stored conversation backup, Base64; with
// "blob" (Base64) the stored bytes are replaced first (a server handing out
// another or an older backup).
HttpResponse backupControl(ConvoBackups &store, const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QString user = request.value("user").toString();
    if (request.contains("blob"))
        store.byUser[user].blob = QByteArray::fromBase64(request.value("blob").toString().toLatin1());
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
    server.addEndpoint("/addDevice.php", false, [&server, link](ApiCall &call) { return addDevice(server, *link, call); });
    server.addSocketRoute("/push-device", [link](QSslSocket *socket) { link->adopt(socket); });
    server.addControl("/_control/convoBackup", [backups](const QByteArray &body) {
        return backupControl(*backups, body);
    });
    server.addControl("/_control/deviceLink", [link](const QByteArray &body) {
        return HttpResponse::json(
            QJsonDocument(link->control(QJsonDocument::fromJson(body).object())).toJson(QJsonDocument::Compact));
    });
}
