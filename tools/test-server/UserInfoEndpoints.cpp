// "/getUserInfo.php": the devices of the users a client validates, with the
// public values their registrations and key uploads gave the server: the
// root signing key, each device's node key and the root's signature over it,
// its srvCommID and one ephemeral key.
#include "TestServer.h"

#include <QHash>
#include <QJsonDocument>

#include <memory>

namespace {

// The server's result code of a user it does not know.
constexpr int kUnknownUser = 27;
// The network every registered account belongs to.
const QString kRegisteredNetwork = QStringLiteral("1");

QJsonObject deviceEntry(const QString &appId, const TestRegistry::App &app, const TestRegistry::Key *key)
{
    QJsonObject device{{"appid", appId},     {"devid2", app.dev},  {"pubkey", app.nodePub},
                       {"pubkey2", app.nodePub}, {"usig", app.nodeSig}};
    if (key) {
        device.insert("eccid", QString::number(key->id));
        device.insert("ecc", key->pub);
        device.insert("eccsig", key->sig);
    }
    return device;
}

QJsonObject userEntry(TestServer &server, const QJsonObject &target, bool consumeKeys)
{
    const QString uname = target.value("uname").toString();
    const bool withKey = target.value("skey").toInt() == 1;
    QJsonObject entry{{"uname", uname}, {"ret_code", kUnknownUser}};
    if (target.value("type").toInt() != 0)
        return entry; // only user ID hashes are looked up here
    if (TestRegistry::Account *account = server.registry().account(uname)) {
        QJsonArray devices;
        for (auto it = account->apps.cbegin(); it != account->apps.cend(); ++it) {
            TestRegistry::Key key;
            const bool hasKey = consumeKeys ? server.registry().takeKey(uname, it.key(), &key)
                                            : TestRegistry::nextKey(it.value(), &key);
            devices.append(deviceEntry(it.key(), it.value(), hasKey ? &key : nullptr));
        }
        // The accounts file may describe a registered account, a bot among them.
        const TestAccount *described = server.accounts().byServerIdHash(uname);
        const bool bot = described && described->status.value("isBot").toBool();
        entry = QJsonObject{{"uname", uname}, {"ret_code", 0}, {"network_id", kRegisteredNetwork},
                            {"is_bot", bot ? 1 : 0}, {"devices", devices}};
        if (withKey)
            entry.insert("skey", account->rootPub);
        return entry;
    }
    if (const TestAccount *seeded = server.accounts().byServerIdHash(uname)) {
        entry = QJsonObject{{"uname", uname},
                            {"ret_code", 0},
                            {"network_id", seeded->status.value("networkId").toString()},
                            {"is_bot", seeded->status.value("isBot").toBool() ? 1 : 0},
                            {"devices", QJsonArray()}};
        if (withKey)
            entry.insert("skey", seeded->status.value("signingKey").toString());
    }
    return entry;
}

}

QJsonArray userInfoAnswer(TestServer &server, const QJsonArray &targets, bool consumeKeys)
{
    QJsonArray answer;
    for (const QJsonValue &target : targets)
        answer.append(userEntry(server, target.toObject(), consumeKeys));
    return answer;
}

// "/_control/refuseValidation" {"users": [server ID hash, ...], "code": n}
// has every validation answer n (default 2) for those users from then on,
// so that a send fails for exactly them; an empty list ends it.
void registerUserInfoEndpoints(TestServer &server)
{
    auto refused = std::make_shared<QHash<QString, int>>();
    server.addEndpoint("/getUserInfo.php", true, [&server, refused](ApiCall &call) {
        const QJsonArray targets = call.json.value("targets").toArray();
        if (targets.isEmpty())
            return TestServer::bareStatus(16);
        QJsonArray answer = userInfoAnswer(server, targets, true);
        for (int i = 0; i < answer.size(); ++i) {
            const QString uname = answer.at(i).toObject().value("uname").toString();
            if (refused->contains(uname))
                answer[i] = QJsonObject{{"uname", uname}, {"ret_code", refused->value(uname)}};
        }
        return server.sealedBytesReply(call, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    });
    server.addControl("/_control/refuseValidation", [refused](const QByteArray &body) {
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        const int code = request.value("code").toInt(2);
        refused->clear();
        for (const QJsonValue &user : request.value("users").toArray())
            refused->insert(user.toString(), code);
        return HttpResponse::text("ok");
    });
}
