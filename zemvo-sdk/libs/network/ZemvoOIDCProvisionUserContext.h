/*
 * Carries the tokens from the constructor to the request and the account data from the reply to
 * the listener. Check outcome before using the reply members, since processResponseJson fills them
 * even for an answer it then refuses.
 */
#pragma once

#include "ZemvoRequestContext.h"

// Turns the identity provider's tokens into an account of the network
// ("/provisionSSOUser.php", before any account exists). The tokens are
// wiped when the context goes.
class ZemvoOIDCProvisionUserContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // Unusable is also the starting value, so it means either no verdict yet or a reply lacking
    // the needed values. Failed stands for an empty reply or a bare failure status.
    enum Outcome { Unusable = 0, Failed = 1, NewAccount = 2, ExistingAccount = 3 };

    ZemvoOIDCProvisionUserContext(bool migration, const QString &accessToken, const QString &refreshToken,
                                  const QString &idToken, const QString &networkIdentifier,
                                  const QString &networkToken);
    ~ZemvoOIDCProvisionUserContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    bool migration = false;
    QString accessToken;
    QString refreshToken;
    QString idToken;
    QString networkIdentifier;
    QString networkToken;

    int outcome = Unusable;
    qint64 transactionId = 0;
    QString username;
    bool emailSent = false;
    QString pushDeviceEndpoint;
    QString recoveryDataText;
    // The decoded bytes of recoveryDataText, filled only when that text is not empty.
    QByteArray recoveryData;
    // True only until a JSON reply is read; a reply without the key sets it to false.
    bool showMasterRecoveryKey = true;

signals:
    void signalRequestCompleted(ZemvoOIDCProvisionUserContext *context);
};
