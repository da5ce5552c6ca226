/*
 * Asks for a company's provider settings through the registration request helpers of the base
 * class. fillRequestJson supplies the company ID and token, processResponseJson reads the
 * settings, and processResponse adds a readable text for one known refusal before it signals
 * completion.
 */
#include "ZemvoOIDCGetInfoContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

namespace {

// The apiStatus that processResponse words as an invalid company ID.
constexpr int kInvalidCompany = 9;

}

ZemvoOIDCGetInfoContext::ZemvoOIDCGetInfoContext(const QString &companyId_, const QString &networkToken_)
    : ZemvoRequestContext(ZemvoRequestType::OidcGetInfo, 0)
    , companyId(companyId_)
    , networkToken(networkToken_)
{
    qRegisterMetaType<ZemvoOIDCGetInfoContext *>("ZemvoOIDCGetInfoContext*");
}

ZemvoHttpRequest *ZemvoOIDCGetInfoContext::makeRequest()
{
    return makeRegistrationMultipartRequest(ZemvoAppContext::getOpenIdConnectInfoURL());
}

void ZemvoOIDCGetInfoContext::processResponse()
{
    // processEncryptedReply has to come first, as it must run for every reply. The size test
    // limits the special text to bare status replies; a longer reply that fails keeps the text it
    // has.
    if (!processEncryptedReply() && data.size() <= 2 && apiStatus == kInvalidCompany)
        resultText = tr("Invalid Company ID");
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCGetInfoContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoOIDCGetInfoContext::fillRequestJson(QJsonObject &json)
{
    json.insert(QStringLiteral("network_identifier"), companyId);
    json.insert(QStringLiteral("regtoken"), networkToken);
    return true;
}

bool ZemvoOIDCGetInfoContext::processResponseJson(QJsonObject &json)
{
    issuer = json.value(QStringLiteral("issuer")).toString();
    clientId = json.value(QStringLiteral("clientId")).toString();
    clientSecret = json.value(QStringLiteral("clientSecret")).toString();
    redirect = json.value(QStringLiteral("redirect")).toString();
    scopes = json.value(QStringLiteral("scopes")).toString();
    usernameField = json.value(QStringLiteral("usernameField")).toString();
    // Without the key the map stays as it was; a value that is not an object gives an empty map.
    if (json.contains(QStringLiteral("extraAuthParams")))
        extraAuthParams = json.value(QStringLiteral("extraAuthParams")).toVariant().toMap();
    if (usernameField.isEmpty())
        usernameField = QStringLiteral("email");
    // Only the issuer and the client ID are required. An empty secret, redirect or scope list
    // still counts as a usable answer.
    return !issuer.isEmpty() && !clientId.isEmpty();
}
