/*
 * Holds both sides of the exchange: the company ID and network token come from the constructor,
 * and the settings below them stay empty until processResponseJson reads a reply.
 */
#pragma once

#include "ZemvoRequestContext.h"

#include <QVariantMap>

// The identity provider settings the server keeps for a company
// ("/getOpenIdConnectInfo.php", before any account exists).
class ZemvoOIDCGetInfoContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoOIDCGetInfoContext(const QString &companyId, const QString &networkToken);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    // Returns false when the issuer or client ID is missing, though the other settings have been
    // filled by then.
    bool processResponseJson(QJsonObject &json) override;

    QString companyId;
    QString networkToken;
    QString issuer;
    QString clientId;
    QString clientSecret;
    QString redirect;
    QString scopes;
    // Becomes "email" when the reply names no field.
    QString usernameField;
    QVariantMap extraAuthParams;

signals:
    void signalRequestCompleted(ZemvoOIDCGetInfoContext *context);
};
