// Endpoints of the network configuration, quick responses, user status and
// server check requests.
#include "TestServer.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// One status entry as a real server reports it, from the account's fields.
QJsonObject statusEntry(const QString &uname, const TestAccount &account)
{
    QJsonObject entry{{"uname", uname}};
    const char *const flags[] = {"isActive", "isSuspended", "isNonFederated", "hasNoDevices",
                                 "hasProfileChanged", "isBot", "hasKeyChanged"};
    for (const char *flag : flags)
        entry.insert(QLatin1String(flag), account.status.value(QLatin1String(flag)).toBool(flag[2] == 'A'));
    const char *const texts[] = {"networkId", "signingKey"};
    for (const char *text : texts)
        entry.insert(QLatin1String(text), account.status.value(QLatin1String(text)).toString());
    entry.insert("lastActivityTime", account.status.value("lastActivityTime").toInt());
    entry.insert("securityLevelIds", account.status.value("securityLevelIds").toArray());
    return entry;
}

}

void registerNetworkEndpoints(TestServer &server)
{
    // An empty form; the check succeeds on 200.
    server.addEndpoint("/heartbeat.php", false, [](ApiCall &) { return HttpResponse::text(QByteArray()); });

    server.addEndpoint("/getNetworkConfig.php", true, [&server](ApiCall &call) {
        const QJsonObject &network = server.accounts().network();
        QJsonObject reply;
        const char *const keys[] = {"hosts", "certificates", "censorshipProxyConfigTimestamp",
                                    "censorshipProxyConfig", "voiceVideoHosts"};
        for (const char *key : keys) {
            if (network.contains(QLatin1String(key)))
                reply.insert(QLatin1String(key), network.value(QLatin1String(key)));
        }
        return server.sealedReply(call, reply);
    });

    server.addEndpoint("/getQuickResponses.php", true, [&server](ApiCall &call) {
        return server.sealedReply(call, QJsonObject{{"quickResponses", server.accounts().network().value("quickResponses")}});
    });

    // Users the server does not know are left out of the answer. Each call
    // is recorded with the accounts it named (an empty user ID for an
    // unknown one).
    server.addEndpoint("/getUserStatus.php", true, [&server](ApiCall &call) {
        const QJsonArray requested = call.json.value("users").toArray();
        if (requested.isEmpty())
            return TestServer::bareStatus(16);
        QJsonArray users;
        QJsonArray asked;
        for (const QJsonValue &value : requested) {
            const QString uname = value.toObject().value("uname").toString();
            const TestAccount *account = server.accounts().byStatusHash(uname);
            asked.append(QJsonObject{{"uname", uname},
                                     {"userId", account ? account->userId : QString()},
                                     {"lastRefreshTime", value.toObject().value("lastRefreshTime")}});
            if (account)
                users.append(statusEntry(uname, *account));
        }
        server.recordStatusRequest(asked);
        return server.sealedReply(call, QJsonObject{{"users", users}});
    });
}
