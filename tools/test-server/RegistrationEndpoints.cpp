// Registration and login: the server side of the registration channel and
// of the two-step login. Answers are the Base64 texts of envelopes; what
// the server keeps is a password verifier, public keys and values sealed
// under keys it never sees.
#include "TestServer.h"

#include "CFValues.h"
#include "ServerEnvelopes.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// API statuses the server answers with.
constexpr int kOk = 0;
constexpr int kInvalidUserName = 2;
constexpr int kUserExists = 6;
constexpr int kWrongPassword = 13;
// Also the login answer for a known account that has no device under the given app ID.
constexpr int kDeviceNotProven = -43;
constexpr int kWrongTakeoverCode = 62;
// The check's answer when the password is right but the takeover code is missing or different; the
// registration step answers 62 for the same mismatch.
constexpr int kTakeoverCodeRequired = 1063;

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// check and registerUser answer through this once an envelope has opened. It needs the live
// session, so it has to run before the channel is dropped.
HttpResponse sealedAnswer(ZemvoServerSession *session, const QJsonObject &json)
{
    CFDataRef input = toData(compact(json));
    QByteArray sealed = takeData(zemvoServerSessionSeal(session, input));
    CFRelease(input);
    return HttpResponse::text(sealed.toBase64());
}

// An empty verifier or token never matches, and the library is not asked in that case. An account
// stored without a verifier therefore accepts no password here. Both CF values are made before the
// test and released on either outcome.
bool tokenMatches(const QByteArray &verifier, const QString &tokenHex)
{
    CFDataRef v = toData(verifier), t = toData(QByteArray::fromHex(tokenHex.toLatin1()));
    const bool ok = !verifier.isEmpty() && !tokenHex.isEmpty() && zemvoServerPasswordVerifierMatches(v, t);
    CFRelease(v);
    CFRelease(t);
    return ok;
}

// Turns the hex token into the form an account stores; tokenMatches later compares a fresh token
// with it, so both have to decode the hex the same way.
QByteArray verifierOf(const QString &tokenHex)
{
    CFDataRef t = toData(QByteArray::fromHex(tokenHex.toLatin1()));
    QByteArray v = takeData(zemvoServerPasswordVerifier(t));
    CFRelease(t);
    return v;
}

// The text is twice as long as the byte count: randomHex(16) gives 32 hex digits. bounded(256)
// yields 0 to 255, so a byte can take its full range.
QString randomHex(int bytes)
{
    QByteArray b(bytes, '\0');
    for (char &c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

// Serves two flows whose state between requests lives in the registry's channels, not in this
// object. Registration runs salt, check, then registerUser on one channel; login runs a handshake,
// then a password step on the channel it opened. The login and migration marks on a channel keep
// the registration steps from working on a channel of another flow.
class RegistrationEndpoints
{
public:
    explicit RegistrationEndpoints(TestServer &server)
        : m_server(server)
    {
    }

    // The salt step (a handshake) opens a registration channel; the check
    // comes on that channel.
    HttpResponse check(ApiCall &call)
    {
        const FormPart *secure = call.form.part("json_secure");
        const FormPart *id = call.form.part("json_id");
        if (!secure || !id)
            return HttpResponse::text("json_secure and json_id are required", 400);
        const QByteArray envelope = QByteArray::fromBase64(secure->body);
        // salt gets the form fields still in Base64, since the decoded envelope serves here only
        // to tell the two steps apart.
        if (isHandshake(envelope))
            return salt(secure->body, id->body);
        // A missing channel, one of another flow or an envelope that does not open all end in an
        // empty object, so the single test of "op" below covers them.
        TestRegistry::Channel *channel = m_server.registry().channel(sessionIdOf(envelope));
        const QJsonObject json = channel && !channel->login && !channel->migration
                                     ? QJsonDocument::fromJson(openOn(channel->state, envelope)).object()
                                     : QJsonObject();
        // Past this test channel is not null, because only an opened envelope can carry the op.
        // The refusal is a bare status, as there may be no session to seal it on.
        if (json.value("op").toString() != "registerCheck")
            return TestServer::bareStatus(-2);
        // Label and platform arrive only with the check; they wait on the channel until store
        // copies them into the device.
        channel->label = json.value("label").toString();
        channel->platform = json.value("platform").toInt();
        QJsonObject answer = checkAnswer(*channel, json);
        // insert replaces a member of the same name, so a merged member such as "status" overrides
        // the computed one in the answer, without changing what the registry holds.
        for (auto it = call.merge.constBegin(); it != call.merge.constEnd(); ++it)
            answer.insert(it.key(), it.value());
        return sealedAnswer(channel->state, answer);
    }

    HttpResponse registerUser(ApiCall &call)
    {
        const FormPart *secure = call.form.part("json_secure");
        if (!secure)
            return HttpResponse::text("json_secure is required", 400);
        const QByteArray envelope = QByteArray::fromBase64(secure->body);
        const QByteArray sid = sessionIdOf(envelope);
        TestRegistry::Channel *channel = m_server.registry().channel(sid);
        const QJsonObject json = channel && !channel->login && !channel->migration
                                     ? QJsonDocument::fromJson(openOn(channel->state, envelope)).object()
                                     : QJsonObject();
        // This refusal leaves the channel in place, unlike a -2 from store, which comes back
        // sealed and ends the channel.
        if (json.value("op").toString() != "register")
            return TestServer::bareStatus(-2);
        const int status = store(*channel, json);
        // Sealed before the drop below, since the answer needs the channel's session.
        HttpResponse answer = sealedAnswer(channel->state, QJsonObject{{"status", status}});
        // A wrong takeover code may be corrected on the same channel.
        if (status != kWrongTakeoverCode)
            m_server.registry().dropChannel(sid);
        return answer;
    }

    // A handshake proving the device, then (with a typed password) the
    // password step on the new session.
    HttpResponse login(ApiCall &call)
    {
        const FormPart *secure = call.form.part("json_secure");
        if (!secure)
            return HttpResponse::text("json_secure is required", 400);
        const QByteArray envelope = QByteArray::fromBase64(secure->body);
        return isHandshake(envelope) ? loginHandshake(envelope) : loginPassword(envelope);
    }

private:
    HttpResponse salt(const QByteArray &payload, const QByteArray &payloadId)
    {
        QByteArray json;
        ZemvoServerHandshake *handshake =
            m_server.openRegistration(payload, payloadId, m_server.registry().nonces(), &json);
        const QJsonObject request = QJsonDocument::fromJson(json).object();
        if (!handshake || request.value("op").toString() != "registerSalt") {
            // Also reached with an open handshake whose op is a different one, which is why it has
            // to be freed here.
            zemvoServerHandshakeFree(&handshake);
            return TestServer::bareStatus(-2);
        }
        const QString user = request.value("user").toString();
        CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
        TestRegistry::Channel channel;
        // Accepting yields both the session state and the three texts the client gets in the
        // reply. The state goes on the channel, while the handshake is still needed to seal the
        // reply.
        channel.state = zemvoServerAcceptSession(handshake, &sid, &snonce, &sepk);
        channel.serverIdHash = user;
        const QJsonObject reply{{"status", kOk},
                                {"exists", m_server.registry().account(user) != nullptr},
                                {"sid", QString::fromUtf8(takeText(sid))},
                                {"snonce", QString::fromUtf8(takeText(snonce))},
                                {"sepk", QString::fromUtf8(takeText(sepk))}};
        CFDataRef replyJson = toData(compact(reply));
        // The reply is sealed before the handshake is freed, and the state is tested only
        // afterwards, so one free serves success and failure alike.
        const QByteArray sealed = takeData(zemvoServerSealReply(handshake, replyJson));
        CFRelease(replyJson);
        zemvoServerHandshakeFree(&handshake);
        if (!channel.state)
            return TestServer::bareStatus(-2);
        CFDataRef channelId = zemvoServerSessionId(channel.state);
        // Stored under the session's own ID, the key by which check and registerUser find the
        // channel again from the envelope's session ID.
        m_server.registry().addChannel(takeData(channelId), channel);
        return HttpResponse::text(sealed.toBase64());
    }

    QJsonObject checkAnswer(TestRegistry::Channel &channel, const QJsonObject &json)
    {
        TestRegistry::Account *account = m_server.registry().account(channel.serverIdHash);
        // With no account, the caller's "newUser" decides: true gives status 0 with no active
        // devices, otherwise the answer is status 2.
        if (!account)
            return json.value("newUser").toBool() ? QJsonObject{{"status", kOk}, {"active_devices", 0}}
                                                  : QJsonObject{{"status", kInvalidUserName}};
        if (!tokenMatches(account->verifier, json.value("pw").toString())) {
            // The count goes down to 0 and stays there: from 5, six wrong passwords give 4, 3, 2,
            // 1, 0, 0. It is reported, not enforced here: a right password still passes at 0 and
            // sets it back to 5.
            account->attemptsLeft = qMax(0, account->attemptsLeft - 1);
            m_server.registry().save();
            return QJsonObject{{"status", kWrongPassword}, {"attemptsLeft", account->attemptsLeft}};
        }
        account->attemptsLeft = 5;
        // A device the account must approve: its code comes with the
        // registration itself.
        const bool codeNeeded = !account->takeoverCode.isEmpty() && json.value("ato").toString() != account->takeoverCode;
        // Status 1063 comes with the same account members as status 0, so the client already has
        // them when it asks for the code.
        return QJsonObject{{"status", codeNeeded ? kTakeoverCodeRequired : kOk},
                           {"attemptsLeft", account->attemptsLeft},
                           {"serverUserId", channel.serverIdHash},
                           {"active_devices", int(account->apps.size())},
                           {"rootKeysExported", account->rootKeysExported},
                           {"recoveryProtected", account->recoveryProtected}};
    }

    // The device's public values: what validations hand to other users.
    static TestRegistry::App deviceOf(const QJsonObject &json)
    {
        TestRegistry::App device;
        device.nodePub = json.value("nodePub").toString();
        device.nodeSig = json.value("nodeSig").toString();
        device.dev = json.value("dev").toString();
        // A missing member turns into 0, an empty text or false rather than an error; store later
        // insists only on the app ID and nodePub.
        for (const QJsonValue &k : json.value("keys").toArray()) {
            const QJsonObject key = k.toObject();
            device.keys.append(TestRegistry::Key{key.value("id").toInt(), key.value("pub").toString(),
                                                 key.value("sig").toString(), key.value("fallback").toBool()});
        }
        return device;
    }

    int store(TestRegistry::Channel &channel, const QJsonObject &json)
    {
        TestRegistry::Account *existing = m_server.registry().account(channel.serverIdHash);
        const QString app = json.value("app").toString();
        TestRegistry::App device = deviceOf(json);
        device.label = channel.label;
        device.platform = channel.platform;
        device.lastLogin = QDateTime::currentSecsSinceEpoch();
        // Tested before either branch, so an incomplete device changes nothing in the registry.
        if (app.isEmpty() || device.nodePub.isEmpty())
            return -2;
        if (existing) {
            // An existing account takes a further device only with "sync" and the right password.
            // Anything else, a wrong password included, answers 6, and attemptsLeft is not touched
            // here.
            if (!json.value("sync").toBool() || !tokenMatches(existing->verifier, json.value("pw").toString()))
                return kUserExists;
            if (!existing->takeoverCode.isEmpty()) {
                if (json.value("ato").toString() != existing->takeoverCode)
                    return kWrongTakeoverCode;
                // The code works once: the next device finds it empty and needs none.
                existing->takeoverCode.clear();
            }
            // Registering an app ID again replaces that device's entry instead of adding a second
            // one.
            existing->apps.insert(app, device);
        } else {
            TestRegistry::Account account;
            account.name = json.value("name").toString();
            // The token itself is not stored, only the verifier made from it.
            account.verifier = verifierOf(json.value("pw").toString());
            account.rootPub = json.value("rootPub").toString();
            account.rootKeysExported = json.value("rootKeysExported").toString();
            account.recoveryProtected = json.value("recoveryProtected").toString();
            // The user status call compares this time with the caller's last refresh: for a
            // keyTime of 1000, a refresh at 999 reports hasKeyChanged and one at 1000 does not. A
            // device added to an existing account leaves it alone.
            account.keyTime = QDateTime::currentSecsSinceEpoch();
            account.apps.insert(app, device);
            m_server.registry().store(channel.serverIdHash, account);
        }
        // On a failed save the answer is -1, but the change stays in the registry's memory.
        return m_server.registry().save() ? kOk : -1;
    }

    // sessionValueC is the push channel's token for this session; a test
    // may add members (/_control/loginReceipt).
    QJsonObject receipt(const QString &token, const TestRegistry::Account &account) const
    {
        QJsonObject json{{"serverTime", int(QDateTime::currentSecsSinceEpoch())},
                         {"sessionValueA", QStringLiteral("test-network")},
                         {"sessionValueC", token},
                         {"refreshInterval", 1800},
                         {"file_api_version", 1}};
        // The object store's settings as a real server hands them out:
        // bucket, access key, secret and address.
        const TestServerConfig &config = m_server.config();
        // The file proxy takes precedence: with it on, the version becomes 2 and no object store
        // members are sent, even if a store address is configured.
        if (config.fileProxy) {
            json.insert("file_api_version", 2);
        } else if (!config.objectStoreUrl.isEmpty()) {
            json.insert("s3ValueA", config.objectStoreBucket);
            json.insert("s3ValueB", QStringLiteral("S3RVER"));
            json.insert("s3ValueC", QStringLiteral("S3RVER"));
            json.insert("s3ValueD", config.objectStoreUrl);
            json.insert("s3_region", QStringLiteral("us-east-1"));
            json.insert("s3_is_local", true);
        }
        // Added last, so a test's member replaces a built-in one of the same name, for example
        // refreshInterval.
        for (auto it = account.receiptMembers.constBegin(); it != account.receiptMembers.constEnd(); ++it)
            json.insert(it.key(), it.value());
        return json;
    }

    HttpResponse loginHandshake(const QByteArray &envelope)
    {
        QByteArray requestJson;
        ZemvoServerHandshake *handshake = m_server.openHandshake(envelope, m_server.registry().nonces(), &requestJson);
        if (!handshake)
            return TestServer::bareStatus(-2);
        const QJsonObject request = QJsonDocument::fromJson(requestJson).object();
        const QString user = request.value("user").toString(), app = request.value("app").toString();
        TestRegistry::Account *account = m_server.registry().account(user);
        // Starts as a refusal, so an unknown user or device keeps -43 without any verification
        // being run.
        int32_t verdict = kDeviceNotProven;
        if (account && account->apps.contains(app)) {
            CFDataRef rj = toData(requestJson);
            // nodePub is kept as Base64 text from the registration; the verification gets the
            // decoded bytes.
            CFDataRef node = toData(QByteArray::fromBase64(account->apps.value(app).nodePub.toLatin1()));
            verdict = zemvoServerVerifyLogin(handshake, rj, node, 0);
            CFRelease(rj);
            CFRelease(node);
        }
        const bool proven = verdict == 1 || verdict == ZEMVO_SERVER_PASSWORD_FOLLOWS;
        // The two proven verdicts share the pending status, since the login is completed only by
        // the second step. An unknown account answers 2, an unknown device of a known account -43.
        const int apiStatus = !account ? kInvalidUserName : proven ? ZEMVO_LOGIN_STEP_PENDING : kDeviceNotProven;
        ZemvoServerSession *session = nullptr;
        const QByteArray reply = takeText(zemvoServerLoginReply(handshake, apiStatus, &session));
        zemvoServerHandshakeFree(&handshake);
        // A channel exists only if the reply opened a session; without one the client has nothing
        // to send the second step on.
        if (session) {
            TestRegistry::Channel channel{session, user, app, true};
            // Remembered because the verdict is gone by the time of the second request, where this
            // decides whether the account's verifier is used.
            channel.passwordFollows = verdict == ZEMVO_SERVER_PASSWORD_FOLLOWS;
            m_server.registry().addChannel(takeData(zemvoServerSessionId(session)), channel);
        }
        return HttpResponse::text(reply);
    }

    HttpResponse loginPassword(const QByteArray &envelope)
    {
        const QByteArray sid = sessionIdOf(envelope);
        TestRegistry::Channel *channel = m_server.registry().channel(sid);
        if (!channel || !channel->login)
            return TestServer::bareStatus(-2);
        TestRegistry::Account *account = m_server.registry().account(channel->serverIdHash);
        const QByteArray plain = openOn(channel->state, envelope);
        CFDataRef rj = toData(plain);
        // The verifier stays empty when the handshake did not announce a password, and the step is
        // then verified against that empty value.
        CFDataRef verifier = toData(account && channel->passwordFollows ? account->verifier : QByteArray());
        // An envelope that does not open or a vanished account gives -2 without asking the
        // library. Verdict 1 therefore implies that account is not null, which the uses below rely
        // on.
        const int32_t verdict = plain.isEmpty() || !account ? -2 : zemvoServerVerifyLoginStep(rj, verifier);
        CFRelease(rj);
        CFRelease(verifier);
        // A wrong password is a login the server could not unlock.
        const QString token = randomHex(16);
        const QJsonObject body =
            verdict == 1 ? receipt(token, *account) : QJsonObject{{"unlockResult", 1}, {"unlockState", 0}};
        // The device may have left the account since the handshake; then there is no entry to
        // update, and the login still goes on.
        if (verdict == 1 && account->apps.contains(channel->appId)) {
            account->apps[channel->appId].lastLogin = QDateTime::currentSecsSinceEpoch();
            m_server.registry().save();
        }
        CFStringRef receiptText = toString(compact(body));
        // Only -2 is passed on as a status. Any other failed verdict goes out with status 0, and
        // the unlockResult of 1 in the body tells the client. The result needs the session, so it
        // is built before the session is handed over.
        const QByteArray reply = takeText(zemvoServerLoginResult(channel->state, verdict == -2 ? -2 : kOk, receiptText));
        CFRelease(receiptText);
        if (verdict == 1) {
            // The session store takes over the state, with the same token the receipt carried as
            // sessionValueC. Clearing the channel's pointer keeps the drop below from touching a
            // session that is now in use elsewhere.
            m_server.sessions().adopt(sid, channel->state, channel->serverIdHash, channel->appId, token);
            channel->state = nullptr;
        }
        // Runs for every verdict, so after a wrong password the client has to begin again with a
        // handshake.
        m_server.registry().dropChannel(sid);
        return HttpResponse::text(reply);
    }

    // A reference only: the server has to outlive this object.
    TestServer &m_server;
};

}

void registerRegistrationEndpoints(TestServer &server)
{
    // The handlers share this one object, and their copies of the pointer keep it alive after this
    // function returns.
    auto endpoints = std::make_shared<RegistrationEndpoints>(server);
    // The bot paths run the same handlers as the user paths, so a change to check or registerUser
    // affects both.
    for (const QByteArray &path : {QByteArrayLiteral("/registerUserCheck.php"), QByteArrayLiteral("/registerBotUserCheck.php")})
        server.addEndpoint(path, false, [endpoints](ApiCall &call) { return endpoints->check(call); });
    for (const QByteArray &path : {QByteArrayLiteral("/registerUser.php"), QByteArrayLiteral("/registerBotUser.php")})
        server.addEndpoint(path, false, [endpoints](ApiCall &call) { return endpoints->registerUser(call); });
    server.addEndpoint("/doLogin.php", false, [endpoints](ApiCall &call) { return endpoints->login(call); });
}
