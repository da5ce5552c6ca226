// Endpoints of the network configuration, quick responses, user status and
// server check requests.
#include "TestRegistry.h"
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

// A registered account as the status call names it (the server hash of its
// user ID), or null.
const TestRegistry::Account *registeredByStatusHash(TestServer &server, const QString &uname)
{
    for (const TestRegistry::Account &account : server.registry().accounts()) {
        if (TestAccounts::serverHash(account.name) == uname)
            return &account;
    }
    return nullptr;
}

// A registered account is active in the registered network; its key counts
// as changed for a caller whose last refresh predates its registration (or
// who asks for the key with -1).
QJsonObject registeredStatusEntry(const QString &uname, const TestRegistry::Account &account, qint64 lastRefresh)
{
    QJsonObject entry{{"uname", uname},
                       {"isActive", true},
                       {"isSuspended", false},
                       {"isNonFederated", false},
                       {"hasNoDevices", account.apps.isEmpty()},
                       {"hasProfileChanged", false},
                       {"isBot", false},
                       {"hasKeyChanged", lastRefresh < account.keyTime},
                       {"networkId", QStringLiteral("1")},
                       {"signingKey", account.rootPub},
                       {"lastActivityTime", 0},
                       {"securityLevelIds", QJsonArray()}};
    for (auto it = account.statusMembers.constBegin(); it != account.statusMembers.constEnd(); ++it)
        entry.insert(it.key(), it.value());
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
            if (account) {
                users.append(statusEntry(uname, *account));
            } else if (const TestRegistry::Account *registered = registeredByStatusHash(server, uname)) {
                const qint64 lastRefresh = value.toObject().value("lastRefreshTime").toVariant().toLongLong();
                users.append(registeredStatusEntry(uname, *registered, lastRefresh));
                asked.last() = QJsonObject{{"uname", uname},
                                           {"userId", registered->name},
                                           {"lastRefreshTime", value.toObject().value("lastRefreshTime")}};
            }
        }
        server.recordStatusRequest(asked);
        return server.sealedReply(call, QJsonObject{{"users", users}});
    });
}
