// The configuration service of an enterprise deployment: an administrator
// hands out registration tokens, and a client that presents one (with its
// password, when the token has one) gets the deployment's client
// configuration.
#include "TestServer.h"

#include <QJsonDocument>

namespace {

struct RegistrationToken {
    QString password;
    bool expired = false;
    QJsonObject config;
};

bool sameText(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

HttpResponse answer(const QMap<QString, RegistrationToken> &tokens, const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const auto token = tokens.constFind(request.value("token").toString());
    if (request.value("token").toString().isEmpty() || token == tokens.constEnd())
        return HttpResponse::json(R"({"error":"invalid token"})", 400);
    if (token->expired)
        return HttpResponse::json(R"({"error":"expired"})", 410);
    if (!token->password.isEmpty() && !sameText(token->password, request.value("password").toString()))
        return HttpResponse::json(R"({"error":"password"})", 401);
    return HttpResponse::json(QJsonDocument(QJsonObject{{"config", token->config}}).toJson(QJsonDocument::Compact));
}

} // namespace

// "/_control/enterpriseConfig" {"token", "password"?, "expired"?, "config"}
// hands out a token; "/admin-api/client-management/config" (a JSON POST
// {"token", "password"?}) answers {"config": ...}, or 400 for an unknown
// token, 410 for an expired one, 401 for a missing or wrong password.
// "/_control/enterpriseConfigRequests" lists the member names of each
// request's body, in order (never the values).
void registerEnterpriseConfigEndpoints(TestServer &server)
{
    auto tokens = std::make_shared<QMap<QString, RegistrationToken>>();
    auto bodies = std::make_shared<QJsonArray>();
    server.addControl("/_control/enterpriseConfigRequests", [bodies](const QByteArray &) {
        return HttpResponse::json(QJsonDocument(*bodies).toJson(QJsonDocument::Compact));
    });
    server.addControl("/_control/enterpriseConfig", [tokens](const QByteArray &body) {
        const QJsonObject c = QJsonDocument::fromJson(body).object();
        if (c.value("token").toString().isEmpty())
            return TestServer::bareStatus(5);
        tokens->insert(c.value("token").toString(), RegistrationToken{c.value("password").toString(),
                                                                      c.value("expired").toBool(),
                                                                      c.value("config").toObject()});
        return HttpResponse::json("{}");
    });
    server.addEndpoint("/admin-api/client-management/config", false,
                       [tokens, bodies](ApiCall &call) {
                           QJsonArray keys;
                           for (const QString &key : QJsonDocument::fromJson(call.request.body).object().keys())
                               keys.append(key);
                           bodies->append(keys);
                           return answer(*tokens, call.request.body);
                       });
}
