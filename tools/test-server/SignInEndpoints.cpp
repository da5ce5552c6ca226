// The rest of sign-in: the move of an account from the older server
// interface, the account-takeover update and the provisioning step of
// sign-up. The migration proves the device with its node key, as a login
// does, and sends its seed under the session that opens; the other two are
// sealed to the server key before any session. A provisioning step marked
// "signUp": "email" is the sign-up that proves an address with a code; one
// marked "signUp": "onPrem" enrols a user of an on-premises network with
// the network's registration token from its bootstrap file.
#include "TestServer.h"
#include "TestSignUps.h"
#include "TestAccounts.h"

#include "CFValues.h"
#include "ServerEnvelopes.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <memory>

namespace {

constexpr int kOk = 0;
constexpr int kInvalidUserName = 2;
constexpr int kUserExists = 6;
constexpr int kWrongCode = 30;
constexpr int kWrongSeed = 13;
constexpr int kMalformed = 16;
constexpr int kInvalidEmailDomain = 29;
constexpr int kInvalidNetworkJoin = 31;
constexpr int kScryptN17 = 1;
constexpr int kDeviceNotProven = -43;

// The migration's handshake proves the device and opens a session; answers
// a decimal status when it refuses.
HttpResponse migrateHandshake(TestServer &server, const QByteArray &envelope)
{
    QByteArray requestJson;
    ZemvoServerHandshake *handshake = server.openHandshake(envelope, server.registry().nonces(), &requestJson);
    const QJsonObject request = QJsonDocument::fromJson(requestJson).object();
    const QString user = request.value("user").toString(), app = request.value("app").toString();
    TestRegistry::Account *account = server.registry().account(user);
    int answer = kInvalidUserName;
    if (handshake && account && account->apps.contains(app)) {
        CFDataRef rj = toData(requestJson);
        CFDataRef node = toData(QByteArray::fromBase64(account->apps.value(app).nodePub.toLatin1()));
        const int32_t verdict = zemvoServerVerifyMigration(handshake, rj, node);
        CFRelease(rj);
        CFRelease(node);
        answer = verdict == 1 ? ZEMVO_LOGIN_STEP_PENDING : verdict == -2 ? kMalformed : kDeviceNotProven;
    }
    ZemvoServerSession *session = nullptr;
    const QByteArray reply =
        answer == ZEMVO_LOGIN_STEP_PENDING ? takeText(zemvoServerLoginReply(handshake, answer, &session)) : QByteArray();
    zemvoServerHandshakeFree(&handshake);
    if (!session)
        return HttpResponse::text(QByteArray::number(answer == ZEMVO_LOGIN_STEP_PENDING ? -1 : answer));
    TestRegistry::Channel channel{session, user, app, false};
    channel.migration = true;
    server.registry().addChannel(takeData(zemvoServerSessionId(session)), channel);
    return HttpResponse::text(reply);
}

// The migration's step, under that session: on a matching seed the server
// keeps the new refresh credential and forgets the seed.
HttpResponse migrateStep(TestServer &server, const QByteArray &envelope)
{
    const QByteArray sid = sessionIdOf(envelope);
    TestRegistry::Channel *channel = server.registry().channel(sid);
    if (!channel || !channel->migration)
        return HttpResponse::text(QByteArray::number(kMalformed));
    const QJsonObject step = QJsonDocument::fromJson(openOn(channel->state, envelope)).object();
    TestRegistry::Account *account = server.registry().account(channel->serverIdHash);
    const QString seed = step.value("seed").toString(), refresh = step.value("refresh").toString();
    int answer = kOk;
    if (!account || step.value("op").toString() != "migrate117Step")
        answer = kMalformed;
    else if (account->legacySeed.isEmpty() || seed != account->legacySeed || refresh.isEmpty())
        answer = kWrongSeed;
    if (answer == kOk) {
        account->refresh.insert(channel->appId, refresh);
        account->legacySeed.clear();
        if (!server.registry().save())
            answer = -1;
    }
    server.registry().dropChannel(sid);
    return HttpResponse::text(QByteArray::number(answer));
}

HttpResponse migrate(TestServer &server, ApiCall &call)
{
    const FormPart *secure = call.form.part("json_secure");
    if (!secure)
        return HttpResponse::text("json_secure is required", 400);
    const QByteArray envelope = QByteArray::fromBase64(secure->body);
    return isHandshake(envelope) ? migrateHandshake(server, envelope) : migrateStep(server, envelope);
}

// At most one of the three actions; the user is a registered account.
HttpResponse atoUpdate(TestServer &server, ApiCall &call)
{
    const QJsonObject json = server.registrationJson(call);
    if (json.isEmpty())
        return TestServer::bareStatus(-2);
    int actions = 0;
    for (const char *name : {"generate_code", "block_add_device", "verify_by_email"})
        actions += json.value(name).toInt() == 1 ? 1 : 0;
    if (actions > 1 || json.value("platform").toInt() != 4 || json.value("type").toString() != "Windows")
        return TestServer::bareStatus(kMalformed);
    if (!server.registry().account(json.value("uname").toString()))
        return TestServer::bareStatus(kInvalidUserName);
    return TestServer::bareStatus(kOk);
}

// One step: an e-mail address needs a domain; a "blob" names the SHA-256 of
// the binary part of that name, which must come with it.
QJsonObject provisionAnswer(const ApiCall &call, const QJsonObject &json)
{
    if (json.value("op").toString() != "provisionUser")
        return QJsonObject{{"status", kMalformed}};
    const QString email = json.value("email").toString();
    if (!email.isEmpty() && !email.section('@', 1).contains('.'))
        return QJsonObject{{"status", kInvalidEmailDomain}};
    const FormPart *blob = call.form.part("blob");
    const QString announced = json.value("blob").toString();
    const QString hash = blob ? QString::fromLatin1(QCryptographicHash::hash(blob->body, QCryptographicHash::Sha256)
                                                        .toBase64())
                              : QString();
    if (announced != hash)
        return QJsonObject{{"status", kMalformed}};
    QJsonObject answer{{"status", kOk}, {"next_step", json.value("step").toInt() + 1}};
    for (auto it = call.merge.constBegin(); it != call.merge.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

// Step 1 mails a code to an address no account has ("signUp": "email") or
// to an account's address ("signUp": "reset"); step 2 takes the code back
// and names the transaction the account is registered, or reset, with.
QJsonObject emailSignUpAnswer(TestServer &server, TestSignUps &signUps, const QJsonObject &json)
{
    const QString email = json.value("email").toString().trimmed();
    if (!email.contains('@') || !email.section('@', 1).contains('.'))
        return QJsonObject{{"status", kInvalidEmailDomain}};
    const QString hash = TestAccounts::userIdHash(email);
    const bool reset = json.value("signUp").toString() == "reset";
    const bool exists = server.registry().account(hash) != nullptr;
    if (exists != reset)
        return QJsonObject{{"status", reset ? kInvalidUserName : kUserExists}};
    const int step = json.value("step").toInt();
    if (step == 1) {
        signUps.sendCode(email);
        return QJsonObject{{"status", kOk}, {"next_step", 2}};
    }
    QString transaction;
    if (step != 2 || signUps.checkCode(email, json.value("code").toString(), &transaction) != TestSignUps::Accepted)
        return QJsonObject{{"status", step == 2 ? kWrongCode : kMalformed}};
    // A reset takes the account's new keys from "/resetAccount.php".
    if (reset)
        server.provisions()->append(qMakePair(hash, transaction));
    return QJsonObject{{"status", kOk}, {"next_step", 3}, {"transactionId", transaction}};
}

// A bcrypt salt: 22 characters of its alphabet.
QString bcryptSalt()
{
    static const char alphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString salt;
    for (int i = 0; i < 22; ++i)
        salt.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]));
    return salt;
}

// The on-premises enrolment: the network's token from the bootstrap file
// admits a user name; the answer names the salt and the transaction the
// device registers with, and whether the account is new.
QJsonObject onPremAnswer(TestServer &server, const QString &networkToken, const QJsonObject &json)
{
    const QString user = json.value("username").toString().trimmed();
    if (networkToken.isEmpty() || json.value("networkToken").toString() != networkToken)
        return QJsonObject{{"status", kInvalidNetworkJoin}};
    if (user.isEmpty() || user.contains(' '))
        return QJsonObject{{"status", kInvalidUserName}};
    const bool exists = server.registry().account(TestAccounts::userIdHash(user)) != nullptr;
    const QString transaction = QString::number(QRandomGenerator::system()->generate64());
    return QJsonObject{{"status", kOk}, {"next_step", 2}, {"salt", bcryptSalt()},
                       {"transactionId", transaction}, {"newUser", !exists}};
}

// The administrator's bootstrap file: the document sealed with its
// passphrase; its "regToken" becomes the network's registration token.
HttpResponse bootstrapFile(const QByteArray &body, QString *networkToken)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QJsonObject document = request.value("document").toObject();
    const QString passphrase = request.value("passphrase").toString();
    if (document.isEmpty() || passphrase.isEmpty())
        return HttpResponse::text("document and passphrase are required", 400);
    *networkToken = document.value("regToken").toString();
    CFDataRef plain = toData(QJsonDocument(document).toJson(QJsonDocument::Compact));
    CFStringRef pass = toString(passphrase.toUtf8());
    int32_t status = 0;
    const QByteArray sealed = takeData(zemvoProtectWithPassphrase(plain, pass, kScryptN17, &status));
    CFRelease(plain);
    CFRelease(pass);
    if (sealed.isEmpty())
        return HttpResponse::text("the document could not be sealed", 500);
    return HttpResponse::text(sealed.toBase64());
}

} // namespace

void registerSignInEndpoints(TestServer &server)
{
    server.addEndpoint("/migrate_117.php", false, [&server](ApiCall &call) { return migrate(server, call); });
    server.addEndpoint("/atoUpdate.php", false, [&server](ApiCall &call) { return atoUpdate(server, call); });
    auto signUps = std::make_shared<TestSignUps>();
    auto networkToken = std::make_shared<QString>();
    server.addEndpoint("/provisionUser.php", false, [&server, signUps, networkToken](ApiCall &call) {
        return server.registrationReply(call, [&](const QJsonObject &json) {
            if (json.value("op").toString() == "provisionUser" && json.value("signUp").toString() == "onPrem")
                return onPremAnswer(server, *networkToken, json);
            if (json.value("op").toString() == "provisionUser" && (json.value("signUp").toString() == "email" || json.value("signUp").toString() == "reset"))
                return emailSignUpAnswer(server, *signUps, json);
            return provisionAnswer(call, json);
        });
    });
    server.addControl("/_control/bootstrapFile",
                      [networkToken](const QByteArray &body) { return bootstrapFile(body, networkToken.get()); });
    server.addControl("/_control/signUpMail", [signUps](const QByteArray &) {
        return HttpResponse::json(QJsonDocument(signUps->mailbox()).toJson(QJsonDocument::Compact));
    });
}
