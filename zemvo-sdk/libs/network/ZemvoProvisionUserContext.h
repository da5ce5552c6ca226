#pragma once

#include "ZemvoRequestContext.h"

#include <QVariantMap>

// PROVISION USER: one self-provisioning step of the sign-up flow, sealed
// for the server before an account exists; the answer names the next step.
class ZemvoProvisionUserContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoProvisionUserContext(const QVariantMap &requestValues, const QByteArray &verificationData, int requestId);
    ~ZemvoProvisionUserContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    bool invalidEmailDomain = false;
    bool wrongCellCode = false;
    bool userExists = false;
    bool invalidNetworkJoin = false;
    bool invalidUserName = false;
    int nextStep = -1;
    QVariantMap requestValues;
    QVariantMap responseValues;
    QByteArray verificationData;
    QMap<QString, QString> requestStrings;

signals:
    void signalRequestCompleted(ZemvoProvisionUserContext *context);

private:
    void failWithApiStatus();
};
