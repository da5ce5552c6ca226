#pragma once

#include "ZemvoRequestContext.h"
#include "zemvoDBEvent.h"

#include <QPointer>

class ZemvoRegistrationContext;

// What the account creation, reset and device addition requests share: the
// body is sealed to the server's key (no session exists yet), the reply is
// a bare decimal status, and on status 0 this installation's keyed store is
// created with the account row and the first fallback key. The creator
// keeps the registration alive until the completion.
class ZemvoRegistrationRequestContext : public ZemvoRequestContext, public zemvoDBEvent
{
    Q_OBJECT
public:
    ZemvoRegistrationRequestContext(ZemvoRequestType type, ZemvoRegistrationContext *registration,
                                    const QString &userName, const QString &endpointUrl);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QPointer<ZemvoRegistrationContext> registration;

protected:
    // The text a store that cannot be set up leaves in resultText.
    virtual QString localFailureText() const = 0;
    virtual void emitCompleted() = 0;

private:
    bool createLocalAccount();
    QString m_endpointUrl;
};
