// The call requests: starting a call ("/initCall.php", and "/api/call/start"
// for networks that call across networks) and the status of calls
// ("/getCallStatus.php", "/api/call/status"). The hub the calls go to comes
// from the network's "callHub" object ("roomURI", "roomURI_ipv6" and, for a
// call across networks, "domain", "certificate" and "isFederated").
#include "TestServer.h"

#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>

#include <memory>

namespace {

// The calls started on this server: group id -> event id of its last call.
using StartedCalls = QMap<QString, QString>;

QString newEventId()
{
    return QStringLiteral("ev-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QJsonObject callAnswer(const QJsonObject &hub, const QString &eventId)
{
    QJsonObject answer{{"status", 0},
                       {"state", QJsonObject{{"roomURI", hub.value("roomURI").toString()},
                                             {"roomURI_ipv6", hub.value("roomURI_ipv6").toString()},
                                             {"eventId", eventId}}}};
    for (const char *key : {"domain", "certificate", "isFederated"}) {
        if (hub.contains(QLatin1String(key)))
            answer.insert(QLatin1String(key), hub.value(QLatin1String(key)));
    }
    return answer;
}

// The group ids a status request asks about, in either form.
QStringList askedGroups(const QJsonObject &json)
{
    QStringList groups;
    for (const QJsonValue &id : json.value("groupIds").toArray())
        groups.append(id.toString());
    for (const QJsonValue &entry : json.value("groupDomains").toArray())
        groups.append(entry.toObject().value("groupId").toString());
    return groups;
}

}

void registerCallEndpoints(TestServer &server)
{
    auto started = std::make_shared<StartedCalls>();
    auto start = [&server, started](ApiCall &call) {
        const QString groupId = call.json.value("groupId").toString();
        if (groupId.isEmpty() || !call.json.value("participants").isArray())
            return TestServer::bareStatus(16);
        const QString eventId = newEventId();
        started->insert(groupId, eventId);
        return server.sealedTextReply(call, callAnswer(server.accounts().network().value("callHub").toObject(), eventId));
    };
    server.addEndpoint("/initCall.php", true, start);
    server.addEndpoint("/api/call/start", true, start);

    // Every call started here counts as running: the hub does not tell this
    // server when one ends (tests script the answers that end calls).
    auto status = [&server, started](ApiCall &call) {
        QJsonArray meetings;
        for (const QString &groupId : askedGroups(call.json)) {
            if (started->contains(groupId))
                meetings.append(QJsonObject{{"groupId", groupId}, {"eventId", started->value(groupId)}, {"active", true}});
        }
        return server.sealedReply(call, QJsonObject{{"meetings", meetings}});
    };
    server.addEndpoint("/getCallStatus.php", true, status);
    server.addEndpoint("/api/call/status", true, status);
}
