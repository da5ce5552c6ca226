// The account creation and reset of a provisioned sign-up.
//
// A single sign-on provisioning names the user and a transaction; the test
// stands in for it with "/_control/provision" {"user": server ID hash,
// "transaction": text}. "/createAccount.php" and "/resetAccount.php"
// (sealed to the server key: no session exists yet) take "transactionID",
// "user" (the account's public values and its root keys sealed under the
// recovery key) and "initialDevice", and only for a transaction
// provisioned for that same user, once. Creation needs a new user, a reset
// an existing one, whose devices it replaces by the initial device. Bare
// statuses: 0, 2 no such account, 5 incomplete, 6 the user exists, -43 not
// provisioned (or used already), -2 does not open.
#include "SsoEndpoints.h"
#include "TestRegistry.h"
#include "TestServer.h"

#include <QJsonDocument>

#include <memory>

namespace {

constexpr int kInvalidUserName = 2;
constexpr int kBadRequest = 5;
constexpr int kUserExists = 6;
constexpr int kNotProvisioned = -43;

using Provisions = TestProvisions;

bool takeProvision(Provisions &provisions, const QString &user, const QString &transaction)
{
    return !transaction.isEmpty() && provisions.removeOne(qMakePair(user, transaction));
}

// The device's public values; false when one is missing.
bool deviceOf(const QJsonObject &json, QString *appId, TestRegistry::App *app)
{
    *appId = json.value("appID").toString();
    app->nodePub = json.value("pubSigningKey").toString();
    app->nodeSig = json.value("signature").toString();
    app->dev = json.value("srvCommID").toString();
    const QJsonObject fallback = json.value("initialFallbackKey").toObject();
    if (!fallback.isEmpty())
        app->keys.append(TestRegistry::Key{fallback.value("eccid").toInt(), fallback.value("eccpub").toString(),
                                           fallback.value("eccsig").toString(), true});
    return !appId->isEmpty() && !app->nodePub.isEmpty() && !app->nodeSig.isEmpty() && !app->dev.isEmpty();
}

HttpResponse registerAccount(TestServer &server, Provisions &provisions, ApiCall &call, bool reset)
{
    const QJsonObject json = server.registrationJson(call);
    if (json.isEmpty())
        return TestServer::bareStatus(-2);
    const QJsonObject user = json.value("user").toObject();
    const QString hash = user.value("zemvoHash").toString();
    TestRegistry::Account account;
    account.name = user.value("username").toString();
    account.rootPub = user.value("pubSigningKey").toString();
    account.rootKeysExported = user.value("recoveryData").toString();
    QString appId;
    TestRegistry::App app;
    if (hash.isEmpty() || account.rootPub.isEmpty() || account.rootKeysExported.isEmpty()
        || !deviceOf(json.value("initialDevice").toObject(), &appId, &app))
        return TestServer::bareStatus(kBadRequest);
    TestRegistry::Account *existing = server.registry().account(hash);
    if (reset && !existing)
        return TestServer::bareStatus(kInvalidUserName);
    if (!reset && existing)
        return TestServer::bareStatus(kUserExists);
    if (!takeProvision(provisions, hash, json.value("transactionID").toString()))
        return TestServer::bareStatus(kNotProvisioned);
    account.apps.insert(appId, app);
    server.registry().store(hash, account);
    return TestServer::bareStatus(server.registry().save() ? 0 : -1);
}

} // namespace

void registerProvisionedAccountEndpoints(TestServer &server)
{
    const std::shared_ptr<Provisions> provisions = server.provisions();
    server.addEndpoint("/createAccount.php", false, [&server, provisions](ApiCall &call) {
        return registerAccount(server, *provisions, call, false);
    });
    server.addEndpoint("/resetAccount.php", false, [&server, provisions](ApiCall &call) {
        return registerAccount(server, *provisions, call, true);
    });
    server.addControl("/_control/provision", [provisions](const QByteArray &body) {
        const QJsonObject command = QJsonDocument::fromJson(body).object();
        provisions->append(qMakePair(command.value("user").toString(), command.value("transaction").toString()));
        return HttpResponse::json("{}");
    });
    registerSsoEndpoints(server, provisions);
}
