#pragma once

#include "ZemvoRegistrationCtx.h"
#include "ZemvoRequestContext.h"
#include "zemvoDBEvent.h"

#include <memory>

// The salt step of a registration (REGISTER CHECK GET SALT): opens the
// registration channel. Holds the registration every later step uses.
class ZemvoRegisterCheckGetSaltContext : public ZemvoRequestContext, public zemvoDBEvent
{
    Q_OBJECT
public:
    ZemvoRegisterCheckGetSaltContext(ZemvoRequestType followUpType, const QString &userName, const QString &password,
                                     const QString &deviceIdentifier, const QString &deviceLabel, bool newUser,
                                     bool sync, bool isRekey, bool isSSO,
                                     const ZemvoCore::RegistrationIdentity &identity, int requestId);
    ~ZemvoRegisterCheckGetSaltContext() override;

    bool checkPreconditions() override { return saltPreconditions(); }
    ZemvoHttpRequest *makeRequest() override { return saltRequest(); }
    void processResponse() override { saltAnswer(); }
    bool processError() override;

    std::unique_ptr<ZemvoCore::ZemvoRegistrationCtx> registration;

    // "/registerUserCheck.php", or the bot form for the bot product.
    static QString checkUrl();
    static QString userUrl();

signals:
    void signalRequestCompleted(ZemvoRegisterCheckGetSaltContext *context);

protected:
    bool saltPreconditions();
    ZemvoHttpRequest *saltRequest();
    bool saltAnswer();
    // The step's request from the registration's strings.
    ZemvoHttpRequest *stringsRequest(const QMap<QString, QString> &strings, const QString &url);
    void advanceType();
    virtual void emitStepCompleted() { emit signalRequestCompleted(this); }
};
