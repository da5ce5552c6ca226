#pragma once

#include "ZemvoRequestContext.h"

#include <QStringList>

// The identity provider's published configuration
// (issuer + "/.well-known/openid-configuration"): a plain GET to the
// provider, checked against the system trust store, not the server's pins.
class ZemvoOIDCDiscoveryContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoOIDCDiscoveryContext(const QString &issuer);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString issuer;
    QString discoveryUrl;
    QStringList scopesSupported;
    QString authorizationEndpoint;
    QString tokenEndpoint;
    QString endSessionEndpoint;
    // Where the provider publishes its signing keys (a JWK set).
    QString jwksUri;
    // The issuer the document names: a client compares it with the one it
    // asked for.
    QString documentIssuer;

signals:
    void signalRequestCompleted(ZemvoOIDCDiscoveryContext *context);
};
