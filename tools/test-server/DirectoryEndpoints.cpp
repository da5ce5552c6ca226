// The organisation's directory: every account the server knows (from the
// accounts file, with its names, bot flag and network; registered ones in
// the network "test-network") and the accounts file's network.directory
// entries, which are answered as they are written (a test's duplicates, say).
// Requests are JSON envelopes {"id": app id, "encrypted": Base64 session
// envelope of {"term"} or {"page","size"}}; answers are sealed to the
// session: a search gives the array of matches, the index
// {"total_results", "matches"} of the page. Anything else: bare -2.
#include "TestServer.h"

#include <QJsonDocument>

namespace {

QJsonObject entryOf(const TestAccount &account)
{
    const QString name = (account.status.value("firstName").toString() + QLatin1Char(' ')
                          + account.status.value("lastName").toString()).trimmed();
    QJsonObject entry{{"username", account.userId}, {"uname", account.serverIdHash}, {"full_name", name},
                      {"is_bot", account.status.value("isBot").toBool()}};
    const QString network = account.status.value("networkId").toString();
    if (!network.isEmpty())
        entry.insert("networks", QJsonArray{network});
    return entry;
}

QJsonArray directoryOf(TestServer &server)
{
    QJsonArray entries;
    QStringList seen;
    for (const TestAccount &account : server.accounts().all()) {
        entries.append(entryOf(account));
        seen << account.serverIdHash;
    }
    const QMap<QString, TestRegistry::Account> &registered = server.registry().accounts();
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        if (!seen.contains(it.key()))
            entries.append(QJsonObject{{"username", it->name}, {"uname", it.key()}, {"full_name", QString()},
                                       {"networks", QJsonArray{"test-network"}}});
    }
    for (const QJsonValue &extra : server.accounts().network().value("directory").toArray())
        entries.append(extra);
    return entries;
}

bool matches(const QJsonObject &entry, const QString &term)
{
    return entry.value("username").toString().contains(term, Qt::CaseInsensitive)
           || entry.value("full_name").toString().contains(term, Qt::CaseInsensitive);
}

// Opens the envelope under the caller's session; empty when it does not.
QJsonObject openRequest(TestServer &server, ApiCall &call)
{
    const QJsonObject envelope = QJsonDocument::fromJson(call.request.body).object();
    const QByteArray sealed = QByteArray::fromBase64(envelope.value("encrypted").toString().toLatin1());
    call.session = sealed.isEmpty() ? nullptr : server.sessions().find(sealed);
    const QByteArray plain = call.session ? server.sessions().openEnvelope(call.session, sealed) : QByteArray();
    if (plain.isEmpty() || call.session->appId != envelope.value("id").toString()) {
        call.session = nullptr;
        return QJsonObject();
    }
    return QJsonDocument::fromJson(plain).object();
}

HttpResponse search(TestServer &server, ApiCall &call)
{
    const QJsonObject request = openRequest(server, call);
    const QString term = request.value("term").toString();
    if (!call.session || term.isEmpty())
        return TestServer::bareStatus(-2);
    QJsonArray found;
    for (const QJsonValue &entry : directoryOf(server)) {
        if (matches(entry.toObject(), term))
            found.append(entry);
    }
    return server.sealedBytesReply(call, QJsonDocument(found).toJson(QJsonDocument::Compact));
}

HttpResponse index(TestServer &server, ApiCall &call)
{
    const QJsonObject request = openRequest(server, call);
    const int page = request.value("page").toInt(-1), size = request.value("size").toInt(0);
    if (!call.session || page < 0 || size <= 0)
        return TestServer::bareStatus(-2);
    const QJsonArray all = directoryOf(server);
    QJsonArray slice;
    for (int i = page * size; i < all.size() && i < (page + 1) * size; ++i)
        slice.append(all.at(i));
    const QJsonObject answer{{"total_results", all.size()}, {"matches", slice}};
    return server.sealedBytesReply(call, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

}

void registerDirectoryEndpoints(TestServer &server)
{
    server.addEndpoint("/directory/search", false, [&server](ApiCall &call) { return search(server, call); });
    server.addEndpoint("/directory/index", false, [&server](ApiCall &call) { return index(server, call); });
}
