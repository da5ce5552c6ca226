#include "SsoEndpoints.h"

#include "TestServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>

namespace {

constexpr int kInvalidCompany = 9;
constexpr int kBadRequest = 5;
constexpr int kTokensInvalid = 57;

struct Company {
    QString issuer, clientId, clientSecret, redirect, scopes;
};

struct SsoState {
    QMap<QString, Company> companies;
    QSet<QString> liveSessions; // server ID hashes
    quint64 nextTransaction = 7000;
};

QByteArray fromBase64Url(const QByteArray &text)
{
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool timingSafeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The claims of an ID token that checks for the company; empty otherwise.
QJsonObject checkedClaims(const QByteArray &token, const Company &company)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || company.clientSecret.isEmpty())
        return QJsonObject();
    const QJsonObject header = QJsonDocument::fromJson(fromBase64Url(parts[0])).object();
    if (header.value("alg").toString() != QLatin1String("HS256"))
        return QJsonObject();
    const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1],
                                                                 company.clientSecret.toUtf8(), QCryptographicHash::Sha256);
    if (!timingSafeEqual(expected, fromBase64Url(parts[2])))
        return QJsonObject();
    const QJsonObject claims = QJsonDocument::fromJson(fromBase64Url(parts[1])).object();
    const QJsonValue aud = claims.value("aud");
    const bool audienceOk = aud.isArray() ? aud.toArray().contains(company.clientId) : aud.toString() == company.clientId;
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
    const QJsonObject claims = checkedClaims(json.value("id_token").toString().toLatin1(), *company);
    const QString email = claims.value("email").toString().toLower();
    if (email.isEmpty() || json.value("access_token").toString().isEmpty())
        return TestServer::bareStatus(kTokensInvalid);
    const QString hash = TestAccounts::userIdHash(email);
    const QString transaction = QString::number(++state.nextTransaction)
        + QString::number(QRandomGenerator::system()->generate());
    provisions.append(qMakePair(hash, transaction));
    state.liveSessions.insert(hash);
    QJsonObject answer{{"transaction_id", transaction}, {"username", claims.value("email").toString()},
                       {"emailSent", 0}, {"showMasterRecoveryKey", false}};
    if (const TestRegistry::Account *existing = server.registry().account(hash)) {
        answer.insert("recoveryData", existing->rootKeysExported);
        answer.insert("pushDeviceEndpoint", QStringLiteral("/push-device"));
    }
    return server.registrationReply(call, [answer](const QJsonObject &) { return answer; });
}

} // namespace

void registerSsoEndpoints(TestServer &server, std::shared_ptr<TestProvisions> provisions)
{
    auto state = std::make_shared<SsoState>();
    server.addControl("/_control/sso", [state](const QByteArray &body) {
        const QJsonObject c = QJsonDocument::fromJson(body).object();
        Company company{c.value("issuer").toString(), c.value("clientId").toString(),
                        c.value("clientSecret").toString(), c.value("redirect").toString(),
                        c.value("scopes").toString(QStringLiteral("openid email profile offline_access"))};
        if (c.value("company").toString().isEmpty() || company.issuer.isEmpty() || company.clientId.isEmpty())
            return TestServer::bareStatus(kBadRequest);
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
    server.addEndpoint("/doSSOReauth.php", true, [state](ApiCall &call) {
        return TestServer::bareStatus(state->liveSessions.contains(call.session->serverIdHash) ? 0 : kTokensInvalid);
    });
}
