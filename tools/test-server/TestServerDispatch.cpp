// How the test server answers a request: control calls, the checks a real
// server makes, scripted answers, then the endpoint.
#include "TestServer.h"

#include <QJsonDocument>

#include <memory>

namespace {
const QByteArray kApiVersionPath = "/117/src";
}

HttpResponse TestServer::handle(const HttpRequest &incoming)
{
    if (incoming.path.startsWith("/_control/"))
        return handleControl(incoming);
    // The file proxy speaks the object store's protocol, not the API's.
    if (TestFileProxy::handles(incoming.path)) {
        HttpResponse response = m_fileProxy->handle(incoming);
        record(incoming, MultipartForm(), QStringLiteral("file proxy %1").arg(response.status));
        return response;
    }
    // The API lives under the version path of the server URL; routes are
    // registered without it.
    HttpRequest request = incoming;
    if (request.path.startsWith(kApiVersionPath + '/'))
        request.path = request.path.mid(kApiVersionPath.size());
    ApiCall call{request, {}, {}, nullptr, nullptr, {}};
    call.form.parse(request.header("content-type"), request.body);
    bool refused = false;
    HttpResponse refusal = checkCaller(request, &refused);
    if (refused) {
        record(request, call.form, QStringLiteral("refused %1").arg(refusal.status));
        return refusal;
    }
    auto route = m_routes.constFind(request.path);
    if (route == m_routes.constEnd()) {
        record(request, call.form, QStringLiteral("unknown path"));
        return HttpResponse::text("no such endpoint", 404);
    }
    // The seal is checked before any scripted answer, so a test with a
    // script still proves its request was sealed; a script may say
    // explicitly ("sealCheck": false) that it answers unsealed requests.
    const Script *next = peekScript(request.path);
    HttpResponse sealRefusal;
    if (route->sealed && (!next || next->sealCheck) && !openSealed(request, call, &sealRefusal))
        return sealRefusal;
    Script script;
    if (next && !next->merge.isEmpty() && takeScript(request.path, &script)) {
        call.merge = script.merge;
        return handleApi(request, route.value(), call);
    }
    if (takeScript(request.path, &script)) {
        // "pass": the endpoint's own answer, only later (reordered replies).
        if (script.pass) {
            HttpResponse response = handleApi(request, route.value(), call);
            response.delayMs = script.delayMs;
            return heldIf(script, request.path, response);
        }
        if (script.sealed.isObject() || script.sealed.isArray()) {
            const Route scripted{true, [this, script](ApiCall &c) {
                                     if (script.sealed.isArray())
                                         return sealedBytesReply(
                                             c, QJsonDocument(script.sealed.toArray()).toJson(QJsonDocument::Compact));
                                     return script.sealedBase64 ? sealedTextReply(c, script.sealed.toObject())
                                                                : sealedReply(c, script.sealed.toObject());
                                 }};
            return heldIf(script, request.path, handleApi(request, scripted, call));
        }
        record(request, call.form, QStringLiteral("scripted"));
        HttpResponse response = script.hasApiStatus ? bareStatus(script.apiStatus) : HttpResponse::text(script.body);
        if (script.httpStatus)
            response.status = script.httpStatus;
        response.fields = script.fields;
        response.drop = script.drop;
        response.delayMs = script.delayMs;
        return heldIf(script, request.path, response);
    }
    HttpResponse response = handleApi(request, route.value(), call);
    return response;
}

HttpResponse TestServer::heldIf(const Script &script, const QByteArray &path, HttpResponse response)
{
    if (!script.hold)
        return response;
    auto *gate = new QObject(this);
    m_holds[path].append(gate);
    response.gate = gate;
    return response;
}

// A key handed out in this turn is stored at its end; the answer naming it
// leaves only then, after a hold of its own if it has one.
HttpResponse TestServer::onceStored(HttpResponse response)
{
    QObject *stored = m_registry->storedGate();
    if (!stored)
        return response;
    if (!response.gate) {
        response.gate = stored;
        return response;
    }
    auto *both = new QObject(this);
    auto left = std::make_shared<int>(2);
    for (QObject *gate : {response.gate.data(), stored})
        connect(gate, &QObject::destroyed, both, [both, left] {
            if (--*left == 0)
                both->deleteLater();
        });
    response.gate = both;
    return response;
}

// What every caller of the API must show: a POST from the client with the
// deployment's Basic credential.
HttpResponse TestServer::checkCaller(const HttpRequest &request, bool *refused) const
{
    *refused = true;
    if (request.header("user-agent") != "Zemvo Desktop")
        return HttpResponse::text("unknown client", 403);
    if (request.header("authorization") != "Basic " + m_config.basicCredential.toBase64())
        return HttpResponse::text("authorization required", 401);
    if (request.method != "POST")
        return HttpResponse::text("POST only", 405);
    *refused = false;
    return HttpResponse();
}

HttpResponse TestServer::handleApi(const HttpRequest &request, const Route &route, ApiCall &call)
{
    HttpResponse sealRefusal;
    if (route.sealed && !call.session && !openSealed(request, call, &sealRefusal))
        return sealRefusal;
    record(request, call.form, QStringLiteral("answered"));
    return route.handler(call);
}

// The payload must open under a session and name its account and app;
// otherwise *refusal is the answer (recorded).
bool TestServer::openSealed(const HttpRequest &request, ApiCall &call, HttpResponse *refusal)
{
    const FormPart *secure = call.form.part("json_secure");
    const FormPart *id = call.form.part("json_id");
    if (!secure || !id) {
        record(request, call.form, QStringLiteral("missing parts"));
        *refusal = HttpResponse::text("json_secure and json_id are required", 400);
        return false;
    }
    const QByteArray envelope = QByteArray::fromBase64(secure->body);
    call.session = m_sessions->find(envelope);
    const QByteArray plain = call.session ? m_sessions->openEnvelope(call.session, envelope) : QByteArray();
    call.json = QJsonDocument::fromJson(plain).object();
    // The payload must open under the session and name its account and app;
    // a request text of the core library names its call ("op") instead, the
    // session being proven by the envelope.
    const bool namesCaller = !plain.isEmpty()
        && (call.json.contains("op") || (call.json.value("uname").toString() == call.session->serverIdHash
            && call.json.value("appid").toString() == call.session->appId));
    if (!namesCaller || call.session->appId != QString::fromUtf8(id->body)) {
        call.session = nullptr;
        record(request, call.form, QStringLiteral("session refused"));
        *refusal = bareStatus(-2);
        return false;
    }
    call.account = m_accounts.byServerIdHash(call.session->serverIdHash);
    return true;
}

const TestServer::Script *TestServer::peekScript(const QByteArray &path) const
{
    const auto it = m_scripts.constFind(path);
    return it == m_scripts.constEnd() || it->isEmpty() ? nullptr : &it->first();
}

bool TestServer::takeScript(const QByteArray &path, Script *script)
{
    auto it = m_scripts.find(path);
    if (it == m_scripts.end() || it->isEmpty())
        return false;
    Script &head = it->first();
    *script = head;
    if (--head.times <= 0)
        it->removeFirst();
    return true;
}

void TestServer::record(const HttpRequest &request, const MultipartForm &form, const QString &verdict)
{
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        headers.insert(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
    QJsonArray parts;
    for (const FormPart &part : form.parts()) {
        QJsonObject partHeaders;
        for (auto it = part.headers.cbegin(); it != part.headers.cend(); ++it)
            partHeaders.insert(QString::fromLatin1(it.key()), QString::fromLatin1(it.value()));
        parts.append(QJsonObject{{"name", QString::fromLatin1(part.name)},
                                 {"size", part.body.size()},
                                 {"headers", partHeaders}});
    }
    m_log.append(QJsonObject{{"method", QString::fromLatin1(request.method)},
                             {"target", QString::fromLatin1(request.target)},
                             {"headers", headers},
                             {"parts", parts},
                             {"verdict", verdict},
                             {"peer", request.peer}});
}

// "/_control/device" declares a device of an account; "/_control/mailbox":
// {"app": id} lists the device's waiting messages;
// with "ack": [msgID, ...] it first drops those from its queue.
HttpResponse TestServer::mailboxControl(const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QString app = request.value("app").toString();
    QStringList acknowledged;
    for (const QJsonValue &id : request.value("ack").toArray())
        acknowledged.append(id.toString());
    const int dropped = m_mailboxes.acknowledge(app, acknowledged);
    QJsonArray messages;
    for (const TestMailboxes::Message *message : m_mailboxes.pending(app))
        messages.append(TestMailboxes::toJson(*message));
    return HttpResponse::json(QJsonDocument(QJsonObject{{"app", app},
                                                        {"owner", deviceOwner(app)},
                                                        {"acknowledged", dropped},
                                                        {"lastServerMsn", qint64(m_mailboxes.lastServerMsn())},
                                                        {"messages", messages}})
                                  .toJson(QJsonDocument::Compact));
}

// "/_control/takeKeys": {"user": server ID hash, "app": id, "count": n}
// hands out up to n one-time keys of the device, oldest first, as a sender's
// validation would ({"keys": [{"eccid", "ecc", "eccsig"}, ...]}); they are
// gone afterwards. The fallback key is never among them.
HttpResponse TestServer::takeKeysControl(const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QString user = request.value("user").toString();
    const QString appId = request.value("app").toString();
    const TestRegistry::Account *account = m_registry->account(user);
    if (!account || !account->apps.contains(appId))
        return HttpResponse::text("no such device", 404);
    QJsonArray keys;
    TestRegistry::Key key;
    for (int i = request.value("count").toInt(); i > 0 && m_registry->takeKey(user, appId, &key) && !key.fallback; --i)
        keys.append(QJsonObject{{"eccid", QString::number(key.id)}, {"ecc", key.pub}, {"eccsig", key.sig}});
    return HttpResponse::json(QJsonDocument(QJsonObject{{"keys", keys}}).toJson(QJsonDocument::Compact));
}

// "/_control/script" queues scripted answers for a path; "/_control/requests"
// returns the log; "/_control/userStatus" the users each status call asked
// for; "/_control/reset" clears all three; "/_control/session" opens
// a session from a handshake envelope.
HttpResponse TestServer::handleControl(const HttpRequest &request)
{
    if (request.header("x-zemvo-test-control") != m_config.controlToken)
        return HttpResponse::text("control token required", 403);
    if (request.path == "/_control/requests")
        return HttpResponse::json(QJsonDocument(m_log).toJson(QJsonDocument::Compact));
    if (request.path == "/_control/userStatus")
        return HttpResponse::json(
            QJsonDocument(QJsonObject{{"requests", m_statusRequests}}).toJson(QJsonDocument::Compact));
    if (request.path == "/_control/reset") {
        m_log = QJsonArray();
        m_statusRequests = QJsonArray();
        m_scripts.clear();
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/session") {
        QString error;
        const QByteArray reply = m_sessions->open(request.body, &error);
        return reply.isEmpty() ? HttpResponse::text(error.toUtf8(), 403) : HttpResponse::bytes(reply);
    }
    if (request.path == "/_control/mailbox")
        return mailboxControl(request.body);
    if (request.path == "/_control/device") {
        // A device the test vouches for: {"app": id, "owner": server ID hash}.
        const QJsonObject device = QJsonDocument::fromJson(request.body).object();
        if (device.value("app").toString().isEmpty() || device.value("owner").toString().isEmpty())
            return HttpResponse::text("app and owner are required", 400);
        m_declaredDevices.insert(device.value("app").toString(), device.value("owner").toString());
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/takeKeys")
        return takeKeysControl(request.body);
    if (request.path == "/_control/userInfo") {
        const QJsonArray targets = QJsonDocument::fromJson(request.body).object().value("targets").toArray();
        return HttpResponse::json(QJsonDocument(userInfoAnswer(*this, targets, false)).toJson(QJsonDocument::Compact));
    }
    if (request.path == "/_control/legacySeed") {
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        TestRegistry::Account *account = m_registry->account(entry.value("user").toString());
        if (!account)
            return HttpResponse::text("no such account", 404);
        account->legacySeed = entry.value("seed").toString();
        return m_registry->save() ? HttpResponse::text("ok") : HttpResponse::text("not saved", 500);
    }
    if (request.path == "/_control/loginReceipt") {
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        TestRegistry::Account *account = m_registry->account(entry.value("user").toString());
        if (!account)
            return HttpResponse::text("no such account", 404);
        account->receiptMembers = entry.value("members").toObject();
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/statusMembers") {
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        TestRegistry::Account *account = m_registry->account(entry.value("user").toString());
        if (!account)
            return HttpResponse::text("no such account", 404);
        account->statusMembers = entry.value("members").toObject();
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/forgetAccount") {
        const QString user = QJsonDocument::fromJson(request.body).object().value("user").toString();
        if (!m_registry->forget(user) || !m_registry->save())
            return HttpResponse::text("no such account", 404);
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/takeover") {
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        QString user = entry.value("user").toString();
        // Or by the user ID the account registered with.
        for (auto it = m_registry->accounts().cbegin(); user.isEmpty() && it != m_registry->accounts().cend(); ++it)
            if (!entry.value("userId").toString().isEmpty()
                && it->name.compare(entry.value("userId").toString(), Qt::CaseInsensitive) == 0)
                user = it.key();
        TestRegistry::Account *account = m_registry->account(user);
        if (!account)
            return HttpResponse::text("no such account", 404);
        account->takeoverCode = entry.value("code").toString();
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/switchboard")
        return m_switchboard->control(QJsonDocument::fromJson(request.body).object());
    if (request.path == "/_control/script") {
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        Script script;
        script.times = qMax(1, entry.value("times").toInt(1));
        script.delayMs = entry.value("delayMs").toInt();
        script.httpStatus = entry.value("httpStatus").toInt();
        script.hasApiStatus = entry.contains("apiStatus");
        script.apiStatus = entry.value("apiStatus").toInt();
        script.drop = entry.value("drop").toBool();
        script.pass = entry.value("pass").toBool();
        script.hold = entry.value("hold").toBool();
        script.sealCheck = entry.value("sealCheck").toBool(true);
        script.body = entry.value("body").toString().toUtf8();
        // "fields": [[name, value], ...], sent as given.
        for (const QJsonValue &field : entry.value("fields").toArray()) {
            const QJsonArray pair = field.toArray();
            script.fields.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toLatin1()});
        }
        script.sealed = entry.value("sealed");
        script.sealedBase64 = entry.value("sealedBase64").toBool();
        script.merge = entry.value("merge").toObject();
        m_scripts[entry.value("path").toString().toUtf8()].append(script);
        return HttpResponse::text("ok");
    }
    if (request.path == "/_control/release") {
        // Deleting a gate sends the answer it held; the oldest go first.
        const QJsonObject entry = QJsonDocument::fromJson(request.body).object();
        QList<QObject *> &held = m_holds[entry.value("path").toString().toUtf8()];
        const int count = entry.contains("count") ? qBound(0, entry.value("count").toInt(), held.size()) : held.size();
        const QList<QObject *> gates = held.mid(0, count);
        held.erase(held.begin(), held.begin() + count);
        qDeleteAll(gates);
        return HttpResponse::json(QJsonDocument(QJsonObject{{"released", count}}).toJson(QJsonDocument::Compact));
    }
    if (m_controls.contains(request.path))
        return m_controls.value(request.path)(request.body);
    return HttpResponse::text("no such control", 404);
}
