/*
 * Fetches the provider's configuration document with a GET and copies the endpoints, scopes and
 * issuer out of its JSON. makeRequest derives the address from issuer and keeps it in
 * discoveryUrl; processResponse signals completion once, either after a parse error or after the
 * fields are filled.
 */
#include "ZemvoOIDCDiscoveryContext.h"

#include "ZemvoNetworkLog.h"

#include <QJsonArray>
#include <QJsonDocument>

ZemvoOIDCDiscoveryContext::ZemvoOIDCDiscoveryContext(const QString &issuer_)
    : ZemvoRequestContext(ZemvoRequestType::OidcDiscovery, 0)
    , issuer(issuer_)
{
    qRegisterMetaType<ZemvoOIDCDiscoveryContext *>("ZemvoOIDCDiscoveryContext*");
    externalRequest = true;
}

ZemvoHttpRequest *ZemvoOIDCDiscoveryContext::makeRequest()
{
    httpRequest = new ZemvoHttpRequest;
    httpRequest->bodyKind = ZemvoHttpRequest::Get;
    QString base = issuer;
    // Trailing slashes are dropped so that the path is joined by exactly one: issuer "a//" becomes
    // "a/.well-known/openid-configuration".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    discoveryUrl = base + QStringLiteral("/.well-known/openid-configuration");
    qCInfo(lcNetwork).noquote() << kindName() + ": Issuer Discovery Endpoint = " + discoveryUrl;
    httpRequest->url = QUrl(discoveryUrl);
    return httpRequest;
}

void ZemvoOIDCDiscoveryContext::processResponse()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // An empty body ends here as well, since it is not valid JSON.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. JSON Status = " + error.errorString();
        apiStatus = -1;
        resultText = error.errorString();
        emit signalRequestCompleted(this);
        return;
    }
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    // Valid JSON that is not an object yields an empty object here. Absent keys and values of
    // another type become empty strings without an error, so a user of this context has to check
    // the endpoints it needs.
    const QJsonObject json = document.object();
    for (const QJsonValue &scope : json.value(QStringLiteral("scopes_supported")).toArray())
        scopesSupported.append(scope.toString());
    authorizationEndpoint = json.value(QStringLiteral("authorization_endpoint")).toString();
    tokenEndpoint = json.value(QStringLiteral("token_endpoint")).toString();
    endSessionEndpoint = json.value(QStringLiteral("end_session_endpoint")).toString();
    jwksUri = json.value(QStringLiteral("jwks_uri")).toString();
    documentIssuer = json.value(QStringLiteral("issuer")).toString();
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCDiscoveryContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
