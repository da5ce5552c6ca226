// Endpoints of the account, device and key requests. Requests whose
// "json_secure" is a request text of the core library ("op") are answered
// with the Base64 text of a sealed {"status":n,…}, as the library reads it;
// the others with the raw sealed JSON of the identity-form endpoints.
#include "TestServer.h"

#include "CFValues.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QDateTime>
#include <QMap>
#include <QRandomGenerator>
#include <QJsonDocument>
#include <QJsonArray>

#include <algorithm>
#include <memory>

namespace {

// The external ids (phone numbers) linked to each account, with the code
// the server "sent" to each, kept while the server runs. The control
// "/_control/externalIds" hands a test the codes the phone would receive.
struct LinkedId
{
    QString text;
    int kind = 2;
    bool verified = false;
    QString code;
    int wrongCodes = 0;
};
using LinkedIds = QMap<QString, QList<LinkedId>>;

// Three wrong codes for a number and the server stops checking them.
constexpr int kCodeAttempts = 3;

QJsonArray linkedIdEntries(const LinkedIds &links, const QString &serverIdHash)
{
    QJsonArray out;
    for (const LinkedId &link : links.value(serverIdHash))
        out.append(QJsonObject{{"text", link.text}, {"kind", link.kind}, {"flag", link.verified}});
    return out;
}

HttpResponse statusAnswer(TestServer &server, ApiCall &call, int status)
{
    return server.sealedTextReply(call, QJsonObject{{"status", status}});
}

// The account's devices as they registered, the caller's first (it carries
// the user's flag and ids); a device is named by the label its
// registration gave and dated by its last login. Only devices that exist
// are listed: the window shows them as the user's devices.
QJsonArray deviceEntries(TestServer &server, const ApiCall &call, const LinkedIds &links)
{
    const QString userId = call.account ? call.account->userId : QString();
    QJsonArray ids{QJsonObject{{"text", userId}, {"kind", 1}, {"flag", true}}};
    for (const QJsonValue &id : linkedIdEntries(links, call.session->serverIdHash))
        ids.append(id);
    const TestRegistry::Account *account = server.registry().account(call.session->serverIdHash);
    auto entry = [](const QString &appId, const TestRegistry::App *app) {
        const QString label = app && !app->label.isEmpty() ? app->label : QStringLiteral("Desktop");
        return QJsonObject{{"appId", appId},
                           {"sortName", label},
                           {"deviceType", "desktop"},
                           {"deviceId", QStringLiteral("device-") + appId.left(8)},
                           {"lastLogin", app && app->lastLogin > 0 ? app->lastLogin : QDateTime::currentSecsSinceEpoch()}};
    };
    const QString self = call.session->appId;
    const auto found = account ? account->apps.constFind(self) : QMap<QString, TestRegistry::App>::const_iterator();
    const TestRegistry::App *own = account && found != account->apps.cend() ? &found.value() : nullptr;
    QJsonObject first = entry(self, own);
    first.insert("flag", true);
    first.insert("ids", ids);
    first.insert("deviceFlag", true);
    QJsonArray entries{first};
    if (!account)
        return entries;
    for (auto app = account->apps.cbegin(); app != account->apps.cend(); ++app) {
        if (app.key() != self)
            entries.append(entry(app.key(), &app.value()));
    }
    return entries;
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

// A registered device's uploaded keys are handed out by user validations.
void keepUploadedKeys(TestServer &server, const ApiCall &call)
{
    TestRegistry::Account *account = server.registry().account(call.session->serverIdHash);
    if (!account || !account->apps.contains(call.session->appId))
        return;
    TestRegistry::App &device = account->apps[call.session->appId];
    for (const QJsonValue &value : call.json.value("keys").toArray()) {
        const QJsonObject k = value.toObject();
        device.keys.append(TestRegistry::Key{k.value("id").toInt(), k.value("pub").toString(),
                                             k.value("sig").toString(), k.value("fallback").toBool()});
    }
    server.registry().save();
}

bool isOp(const ApiCall &call, const char *op)
{
    return call.json.value("op").toString() == QLatin1String(op);
}

// A registered account changes its password for real: the old token must
// match its verifier; the new verifier and the recovery key under the new
// password replace the old ones, so every device of the account must sign
// in with the new password from then on. Accounts seeded only by the
// accounts file keep no password and just answer.
int changePassword(TestServer &server, ApiCall &call, const QString &before, const QString &after)
{
    TestRegistry::Account *account = server.registry().account(call.session->serverIdHash);
    if (!account || account->verifier.isEmpty())
        return 0;
    CFDataRef verifier = toData(account->verifier), old = toData(QByteArray::fromHex(before.toLatin1()));
    const bool matches = zemvoServerPasswordVerifierMatches(verifier, old);
    CFRelease(verifier);
    CFRelease(old);
    const QString recovery = call.json.value("recovery").toString();
    if (!matches)
        return 13;
    if (recovery.isEmpty())
        return 16;
    CFDataRef token = toData(QByteArray::fromHex(after.toLatin1()));
    account->verifier = takeData(zemvoServerPasswordVerifier(token));
    CFRelease(token);
    account->recoveryProtected = recovery;
    return server.registry().save() ? 0 : -1;
}

// flag 0 links the id (unverified, with a new code), 1 removes the link.
int linkExternalId(LinkedIds &links, const ApiCall &call)
{
    const QString id = call.json.value("id").toString();
    const int flag = call.json.value("flag").toInt(-1);
    if (!isOp(call, "idConnect") || id.isEmpty() || (flag != 0 && flag != 1))
        return 16;
    QList<LinkedId> &account = links[call.session->serverIdHash];
    account.erase(std::remove_if(account.begin(), account.end(), [&id](const LinkedId &l) { return l.text == id; }),
                  account.end());
    if (flag == 0) {
        const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
        account.append(LinkedId{id, call.json.value("kind").toInt() == 1 ? 1 : 2, false, code, 0});
    }
    return 0;
}

// A wrong code is a validation error (9); past the attempts the server
// answers with its rate limit (18).
int verifyExternalId(LinkedIds &links, const ApiCall &call)
{
    if (!isOp(call, "idConnectVerify"))
        return 16;
    const QString id = call.json.value("id").toString();
    for (LinkedId &link : links[call.session->serverIdHash]) {
        if (link.text != id)
            continue;
        if (link.wrongCodes >= kCodeAttempts)
            return 18;
        if (link.code != call.json.value("code").toString()) {
            ++link.wrongCodes;
            return 9;
        }
        link.verified = true;
        return 0;
    }
    return 9;
}

}

void registerAccountEndpoints(TestServer &server)
{
    auto links = std::make_shared<LinkedIds>();
    server.addEndpoint("/getSelfInfo.php", true, [&server, links](ApiCall &call) {
        if (!isOp(call, "selfQuery"))
            return TestServer::bareStatus(16);
        return server.sealedTextReply(call, QJsonObject{{"status", 0}, {"entries", deviceEntries(server, call, *links)}});
    });

    server.addEndpoint("/linkExternalID.php", true, [&server, links](ApiCall &call) {
        return statusAnswer(server, call, linkExternalId(*links, call));
    });

    server.addEndpoint("/verifyUserRegistrationCode.php", true, [&server, links](ApiCall &call) {
        return statusAnswer(server, call, verifyExternalId(*links, call));
    });

    // {"serverIdHash"} -> {"ids": [{"text", "kind", "verified", "code"}]}
    server.addControl("/_control/externalIds", [links](const QByteArray &body) {
        const QString account = QJsonDocument::fromJson(body).object().value("serverIdHash").toString();
        QJsonArray ids;
        for (const LinkedId &link : links->value(account))
            ids.append(QJsonObject{{"text", link.text}, {"kind", link.kind}, {"verified", link.verified},
                                   {"code", link.code}});
        return HttpResponse::json(QJsonDocument(QJsonObject{{"ids", ids}}).toJson(QJsonDocument::Compact));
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
        keepUploadedKeys(server, call);
        return statusAnswer(server, call, 0);
    });

    // A password change names both password tokens and the new key file; the
    // same token twice is how the tests get the wrong-password answer (13).
    server.addEndpoint("/doChangePw.php", true, [&server](ApiCall &call) {
        const QString before = call.json.value("pwOld").toString(), after = call.json.value("pwNew").toString();
        if (!isOp(call, "passwordChange") || before.isEmpty() || call.json.value("keyFile").toString().isEmpty())
            return statusAnswer(server, call, 16);
        return statusAnswer(server, call, before == after ? 13 : changePassword(server, call, before, after));
    });

    // The code "123456" confirms; the answer is the decimal status.
    server.addEndpoint("/confirmTwoFactor.php", true, [](ApiCall &call) {
        const bool ok = isOp(call, "confirmTwoFactor") && call.json.value("code").toString() == "123456";
        return HttpResponse::text(ok ? "0" : "13");
    });

    server.addEndpoint("/getQRCode.php", true, [&server](ApiCall &call) {
        if (!isOp(call, "serverHeader"))
            return TestServer::bareStatus(16);
        return server.sealedReply(call, QJsonObject{{"url", "otpauth://totp/Zemvo?secret=JBSWY3DPEHPK3PXP"},
                                                    {"secret", "JBSWY3DPEHPK3PXP"}});
    });

    // Before an account exists: the transaction "1" is verified.
    server.addEndpoint("/isEmailVerified.php", false, [&server](ApiCall &call) {
        return server.registrationReply(call, [](const QJsonObject &json) {
            const bool verified = json.value("transactionId").toString() == "1"
                && !json.value("username").toString().isEmpty();
            return verified ? QJsonObject{{"success", 1}, {"inviteCode", "invite-secret-7"}}
                            : QJsonObject{{"success", 0}};
        });
    });

    server.addEndpoint("/getAdminConsoleToken.php", true, [&server](ApiCall &call) {
        return server.sealedReply(call, QJsonObject{{"admin_console_token", "console-" + call.session->appId}});
    });
}

namespace {

// An address, or the server hash of one, of a seeded account.
const TestAccount *accountFor(const TestServer &server, const QString &value)
{
    const TestAccount *account = server.accounts().byStatusHash(value);
    return account ? account : server.accounts().byStatusHash(TestAccounts::serverHash(value));
}

// 1 for a known account, 2 when it signs in through its company; a company
// with an empty id is how tests get a single sign-on account without one.
QJsonObject userState(const TestAccount *account, int unknownState)
{
    if (!account)
        return QJsonObject{{"userState", unknownState}, {"companyId", ""}};
    const bool sso = account->status.contains("companyId");
    return QJsonObject{{"userState", sso ? 2 : 1}, {"companyId", account->status.value("companyId").toString()}};
}

}

void registerUserEndpoints(TestServer &server)
{
    server.addEndpoint("/userExists.php", true, [&server](ApiCall &call) {
        const TestAccount *account = accountFor(server, call.json.value("email").toString());
        QJsonObject answer = userState(account, 0);
        answer.insert("isUserInvited", account && account->status.value("isUserInvited").toBool());
        return server.sealedReply(call, answer);
    });

    // A new address gets an invitation and a transaction id.
    server.addEndpoint("/newFreeUser.php", true, [&server](ApiCall &call) {
        const QString email = call.json.value("email").toString();
        if (email.isEmpty())
            return TestServer::bareStatus(16);
        QJsonObject answer = userState(accountFor(server, email), 0);
        answer.insert("transactionId", "18446744073709551000");
        return server.sealedReply(call, answer);
    });

    // One result per listed address; a single invitation is acknowledged.
    server.addEndpoint("/inviteFreeUser.php", true, [&server](ApiCall &call) {
        const QJsonArray list = call.json.value("emailList").toArray();
        if (list.isEmpty())
            return call.json.value("email").toString().isEmpty()
                ? TestServer::bareStatus(16)
                : server.sealedReply(call, QJsonObject{{"invited", true}});
        QJsonArray results;
        for (const QJsonValue &value : list) {
            const bool known = accountFor(server, value.toString()) != nullptr;
            results.append(QJsonObject{{"email", value.toString()}, {"success", !known}, {"alreadyExists", known}});
        }
        return server.sealedBytesReply(call, QJsonDocument(results).toJson(QJsonDocument::Compact));
    });
}
