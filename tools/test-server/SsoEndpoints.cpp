/*
 * Plays a company's single sign-on for the test server. Control calls load companies and end
 * sign-on sessions; the endpoints hand out provider settings, turn a checked ID token into a
 * provisioning transaction and tell whether a session still lasts. The handlers share one
 * in-memory state, kept alive by the pointer each of them captures, while the transactions go into
 * a list the caller supplies. A company has to be loaded before its settings or its tokens are
 * accepted, and provisioning is the step that starts a session.
 */
#include "SsoEndpoints.h"

#include "TestServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace {

constexpr int kInvalidCompany = 9;
constexpr int kBadRequest = 5;
constexpr int kTokensInvalid = 57;

struct Company {
    QString issuer, clientId, clientSecret, redirect, scopes;
    QJsonArray keys; // the provider's published signing keys
};

// Companies are keyed by the name that requests send as "network_identifier". Nothing here is
// written to disk, so each registration of the endpoints starts with no companies and no sessions.
struct SsoState {
    QMap<QString, Company> companies;
    QSet<QString> liveSessions; // server ID hashes
    quint64 nextTransaction = 7000;
};

// Token parts and key numbers use the URL alphabet, with "-" and "_" in place of "+" and "/", and
// carry no padding.
QByteArray fromBase64Url(const QByteArray &text)
{
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Runs through all bytes whatever they hold, so the time taken depends on the length and not on
// where the first difference lies. Unequal lengths return at once, which tells nothing about the
// content.
bool timingSafeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences accumulate: 0x41 against 0x43 gives 0x02, and no later equal byte can clear that
    // bit.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Frees an OpenSSL object when the scope ends, so the early returns below need no cleanup. The
// free functions used with it accept null, so a failed allocation may be held too. Don't copy an
// instance: both copies would free the same pointer.
template <class T, void (*Free)(T *)> struct Owned {
    T *p;
    ~Owned() { Free(p); }
};

// RS256 under the published key the header names (or the only one).
bool rsaSignatureHolds(const QJsonObject &header, const QByteArray &input, const QByteArray &signature,
                       const QJsonArray &keys)
{
    QJsonObject key;
    int found = 0;
    // With a "kid" in the header only the RSA keys of that name count; without one every RSA key
    // does. A set of two RSA keys therefore needs a "kid" to tell them apart.
    for (const QJsonValue &value : keys) {
        const QJsonObject candidate = value.toObject();
        if (candidate.value("kty").toString() != QLatin1String("RSA")
            || (header.contains("kid") && candidate.value("kid") != header.value("kid")))
            continue;
        key = candidate;
        ++found;
    }
    // Zero means no key fits, two or more that the choice is ambiguous; both refuse the token
    // instead of trying keys in turn.
    if (found != 1)
        return false;
    const QByteArray n = fromBase64Url(key.value("n").toString().toLatin1());
    const QByteArray e = fromBase64Url(key.value("e").toString().toLatin1());
    // Both numbers are big-endian bytes, as BN_bin2bn reads them: the usual exponent "AQAB"
    // decodes to 01 00 01, which is 65537.
    Owned<BIGNUM, BN_free> bn{BN_bin2bn(reinterpret_cast<const unsigned char *>(n.constData()), n.size(), nullptr)};
    Owned<BIGNUM, BN_free> be{BN_bin2bn(reinterpret_cast<const unsigned char *>(e.constData()), e.size(), nullptr)};
    Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> build{OSSL_PARAM_BLD_new()};
    if (!bn.p || !be.p || !build.p || OSSL_PARAM_BLD_push_BN(build.p, OSSL_PKEY_PARAM_RSA_N, bn.p) != 1
        || OSSL_PARAM_BLD_push_BN(build.p, OSSL_PKEY_PARAM_RSA_E, be.p) != 1)
        return false;
    // The builder keeps pointers to the pushed numbers until this call, so bn and be must still be
    // alive here.
    Owned<OSSL_PARAM, OSSL_PARAM_free> params{OSSL_PARAM_BLD_to_param(build.p)};
    Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context{EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)};
    EVP_PKEY *raw = nullptr;
    if (!params.p || !context.p || EVP_PKEY_fromdata_init(context.p) != 1
        || EVP_PKEY_fromdata(context.p, &raw, EVP_PKEY_PUBLIC_KEY, params.p) != 1)
        return false;
    // Takes ownership only after EVP_PKEY_fromdata has succeeded and filled raw.
    Owned<EVP_PKEY, EVP_PKEY_free> rsa{raw};
    Owned<EVP_MD_CTX, EVP_MD_CTX_free> digest{EVP_MD_CTX_new()};
    // Keys under 2048 bits are refused. The verify calls return 1 for success, but 0 or a negative
    // number for a mismatch or an error, so the result is compared with 1 and not used as a truth
    // value.
    return EVP_PKEY_get_bits(rsa.p) >= 2048 && digest.p
           && EVP_DigestVerifyInit(digest.p, nullptr, EVP_sha256(), nullptr, rsa.p) == 1
           && EVP_DigestVerify(digest.p, reinterpret_cast<const unsigned char *>(signature.constData()),
                               size_t(signature.size()), reinterpret_cast<const unsigned char *>(input.constData()),
                               size_t(input.size()))
                  == 1;
}

// The claims of an ID token that checks for the company; empty otherwise.
QJsonObject checkedClaims(const QByteArray &token, const Company &company)
{
    // The split keeps empty parts: "a.b" gives two and is refused here, while "a.b." gives three
    // with an empty signature, which then fails the signature check.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return QJsonObject();
    const QJsonObject header = QJsonDocument::fromJson(fromBase64Url(parts[0])).object();
    // The signature covers the encoded text as received, so it is checked over these bytes and not
    // over JSON written out again.
    const QByteArray input = parts[0] + '.' + parts[1];
    const QByteArray signature = fromBase64Url(parts[2]);
    // The algorithm fixes the kind of key: HS256 uses only the client secret and RS256 only the
    // published keys, so a public key can't serve as an HMAC secret.
    if (header.value("alg").toString() == QLatin1String("HS256")) {
        // Without a secret the HMAC would be keyed with nothing, and anyone could compute it.
        if (company.clientSecret.isEmpty())
            return QJsonObject();
        const QByteArray expected =
            QMessageAuthenticationCode::hash(input, company.clientSecret.toUtf8(), QCryptographicHash::Sha256);
        if (!timingSafeEqual(expected, signature))
            return QJsonObject();
    } else if (header.value("alg").toString() != QLatin1String("RS256")
               || !rsaSignatureHolds(header, input, signature, company.keys)) {
        // Also reached for a missing "alg" or any other value, such as "none".
        return QJsonObject();
    }
    const QJsonObject claims = QJsonDocument::fromJson(fromBase64Url(parts[1])).object();
    // "aud" may be one string or an array of them. The control call refuses an empty client ID, so
    // a token without "aud" can't match.
    const QJsonValue aud = claims.value("aud");
    const bool audienceOk = aud.isArray() ? aud.toArray().contains(company.clientId) : aud.toString() == company.clientId;
    // There is no leeway: a token with "exp" 1000 is already refused at second 1000. A missing
    // "exp" reads as 0 and counts as expired.
    if (claims.value("iss").toString() != company.issuer || !audienceOk
        || qint64(claims.value("exp").toDouble()) <= QDateTime::currentSecsSinceEpoch())
        return QJsonObject();
    return claims;
}

HttpResponse provision(TestServer &server, SsoState &state, TestProvisions &provisions, ApiCall &call)
{
    const QJsonObject json = server.registrationJson(call);
    if (json.isEmpty())
        return TestServer::bareStatus(-2);
    const auto company = state.companies.constFind(json.value("network_identifier").toString());
    if (company == state.companies.constEnd())
        return TestServer::bareStatus(kInvalidCompany);
    // A token that fails gives an empty object, so the test for an empty email below covers bad
    // tokens as well as a missing claim.
    const QJsonObject claims = checkedClaims(json.value("id_token").toString().toLatin1(), *company);
    const QString email = claims.value("email").toString().toLower();
    if (email.isEmpty() || json.value("access_token").toString().isEmpty())
        return TestServer::bareStatus(kTokensInvalid);
    const QString hash = TestAccounts::userIdHash(email);
    // The counter is raised first and random digits follow it: the first transaction starts with
    // 7001, and a random 123 would make it "7001123".
    const QString transaction = QString::number(++state.nextTransaction)
        + QString::number(QRandomGenerator::system()->generate());
    provisions.append(qMakePair(hash, transaction));
    state.liveSessions.insert(hash);
    QJsonObject answer{{"transaction_id", transaction}, {"username", claims.value("email").toString()},
                       {"emailSent", 0}, {"showMasterRecoveryKey", false}};
    if (TestRegistry::Account *existing = server.registry().account(hash)) {
        answer.insert("recoveryData", existing->rootKeysExported);
        answer.insert("pushDeviceEndpoint", QStringLiteral("/push-device"));
        // A password account asked to move to single sign-on has moved:
        // its logins stop asking for the migration.
        if (existing->receiptMembers.contains("ssoFlag")) {
            // Removed in memory and then saved, so that the move outlasts a restart of the server.
            existing->receiptMembers.remove("ssoFlag");
            server.registry().save();
        }
    }
    return server.registrationReply(call, [answer](const QJsonObject &) { return answer; });
}

} // namespace

// The handlers hold the server by reference, so it must outlive them; the list is shared with the
// caller, who sees each transaction as it is appended.
void registerSsoEndpoints(TestServer &server, std::shared_ptr<TestProvisions> provisions)
{
    auto state = std::make_shared<SsoState>();
    server.addControl("/_control/sso", [state](const QByteArray &body) {
        const QJsonObject c = QJsonDocument::fromJson(body).object();
        // Members left out read as empty, except the scopes, which have a default. Without "jwks"
        // the key list is empty and the company's RS256 tokens are refused.
        Company company{c.value("issuer").toString(), c.value("clientId").toString(),
                        c.value("clientSecret").toString(), c.value("redirect").toString(),
                        c.value("scopes").toString(QStringLiteral("openid email profile offline_access")),
                        c.value("jwks").toObject().value("keys").toArray()};
        if (c.value("company").toString().isEmpty() || company.issuer.isEmpty() || company.clientId.isEmpty())
            return TestServer::bareStatus(kBadRequest);
        // Loading the same company again replaces its settings as a whole.
        state->companies.insert(c.value("company").toString(), company);
        return HttpResponse::json("{}");
    });
    server.addControl("/_control/ssoExpire", [state](const QByteArray &body) {
        state->liveSessions.remove(QJsonDocument::fromJson(body).object().value("user").toString());
        return HttpResponse::json("{}");
    });
    server.addEndpoint("/getOpenIdConnectInfo.php", false, [&server, state](ApiCall &call) {
        const QJsonObject json = server.registrationJson(call);
        if (json.isEmpty())
            return TestServer::bareStatus(-2);
        const auto company = state->companies.constFind(json.value("network_identifier").toString());
        if (company == state->companies.constEnd())
            return TestServer::bareStatus(kInvalidCompany);
        QJsonObject answer{{"issuer", company->issuer}, {"clientId", company->clientId},
                           {"clientSecret", company->clientSecret}, {"redirect", company->redirect},
                           {"scopes", company->scopes}, {"usernameField", "email"}};
        // Inserted last, so a merged field replaces an answer field of the same name.
        for (auto it = call.merge.constBegin(); it != call.merge.constEnd(); ++it)
            answer.insert(it.key(), it.value());
        return server.registrationReply(call, [answer](const QJsonObject &) { return answer; });
    });
    server.addEndpoint("/provisionSSOUser.php", false, [&server, state, provisions](ApiCall &call) {
        return provision(server, *state, *provisions, call);
    });
    server.addEndpoint("/doSSOLogout.php", true, [state](ApiCall &call) {
        state->liveSessions.remove(call.session->serverIdHash);
        return TestServer::bareStatus(0);
    });
    // Only looks the user up and never renews the session: after a logout the answer stays 57
    // until the user is provisioned again.
    server.addEndpoint("/doSSOReauth.php", true, [state](ApiCall &call) {
        return TestServer::bareStatus(state->liveSessions.contains(call.session->serverIdHash) ? 0 : kTokensInvalid);
    });
}
