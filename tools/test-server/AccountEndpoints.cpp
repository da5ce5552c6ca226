// Endpoints of the account, device and key requests. Requests whose
// "json_secure" is a request text of the core library ("op") are answered
// with the Base64 text of a sealed {"status":n,…}, as the library reads it;
// the others with the raw sealed JSON of the identity-form endpoints.
#include "TestServer.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

HttpResponse statusAnswer(TestServer &server, ApiCall &call, int status)
{
    return server.sealedTextReply(call, QJsonObject{{"status", status}});
}

// The caller's device first (it carries the user's flag and ids) with the
// oldest login; two more that logged in at the same later time.
QJsonArray deviceEntries(const ApiCall &call)
{
    const QString userId = call.account ? call.account->userId : QString();
    QJsonObject self{{"flag", true},
                     {"ids", QJsonArray{QJsonObject{{"text", userId}, {"kind", 1}, {"flag", true}}}},
                     {"appId", call.session->appId},
                     {"sortName", "This desktop"},
                     {"deviceType", "desktop"},
                     {"deviceId", "device-1"},
                     {"deviceFlag", true},
                     {"lastLogin", QDateTime::currentSecsSinceEpoch() - 60}};
    const qint64 later = QDateTime::currentSecsSinceEpoch();
    auto other = [later](const char *appId, const char *name) {
        return QJsonObject{{"appId", appId}, {"sortName", name}, {"deviceType", "phone"},
                           {"deviceId", QString("device-") + appId}, {"lastLogin", later}};
    };
    return QJsonArray{self, other("tablet-app", "Tablet"), other("phone-app", "Phone")};
}

// A key upload names at least one key, each with its public key and
// signature.
bool wellFormedUpload(const QJsonObject &json)
{
    const QJsonArray keys = json.value("keys").toArray();
    if (keys.isEmpty() || json.value("time").toDouble() < 1)
        return false;
    for (const QJsonValue &key : keys) {
        const QJsonObject k = key.toObject();
        if (k.value("pub").toString().isEmpty() || k.value("sig").toString().isEmpty())
            return false;
    }
    return true;
}

bool isOp(const ApiCall &call, const char *op)
{
    return call.json.value("op").toString() == QLatin1String(op);
}

}

void registerAccountEndpoints(TestServer &server)
{
    server.addEndpoint("/getSelfInfo.php", true, [&server](ApiCall &call) {
        if (!isOp(call, "selfQuery"))
            return TestServer::bareStatus(16);
        return server.sealedTextReply(call, QJsonObject{{"status", 0}, {"entries", deviceEntries(call)}});
    });

    server.addEndpoint("/doSuspend.php", true, [&server](ApiCall &call) {
        if (!isOp(call, "suspendDevice") || call.json.value("app").toString().isEmpty())
            return statusAnswer(server, call, 16);
        return statusAnswer(server, call, 0);
    });

    server.addEndpoint("/doKill.php", true, [&server](ApiCall &call) {
        if (!isOp(call, "suspendAccount") || call.json.value("text").toString().isEmpty())
            return statusAnswer(server, call, 16);
        return statusAnswer(server, call, 0);
    });

    server.addEndpoint("/rotateKey.php", true, [&server](ApiCall &call) {
        if (!isOp(call, "keyUpload") || !wellFormedUpload(call.json))
            return statusAnswer(server, call, 16);
        return statusAnswer(server, call, 0);
    });

    server.addEndpoint("/getAdminConsoleToken.php", true, [&server](ApiCall &call) {
        return server.sealedReply(call, QJsonObject{{"admin_console_token", "console-" + call.session->appId}});
    });
}
