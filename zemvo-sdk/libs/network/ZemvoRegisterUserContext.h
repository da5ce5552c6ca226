#pragma once

#include "ZemvoRegisterCheckContext.h"

// A registration from start to end (REGISTER USER): salt step, check and
// registration in one context whose request type moves on as it goes.
// After the registration it creates and keys the local store and saves
// the new account row and its first key pair. Its creator hears exactly
// one signalRequestCompleted: after the registration, after the check of
// a check-only context, or after the first step that failed.
class ZemvoRegisterUserContext : public ZemvoRegisterCheckContext
{
    Q_OBJECT
public:
    ZemvoRegisterUserContext(const QString &userName, const QString &password, const QString &newPassword,
                             const QString &deviceIdentifier, const QString &deviceLabel, bool newUser, bool sync,
                             bool isRekey, bool isSSO, const ZemvoCore::RegistrationIdentity &identity, bool checkOnly,
                             int requestId, bool allowExistingDatabase, const QString &atoCode);
    ~ZemvoRegisterUserContext() override;

    bool checkPreconditions() override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    // A registration that stopped for an account-takeover code, rebuilt
    // to send its last step again with the code; false when the
    // registration could not be rebuilt.
    bool prepareTakeoverResend(const QString &code);

    bool newUser;
    bool isRekey;
    bool sync;
    bool isSSO;
    QString newPassword;
    QString atoCode;

signals:
    void signalRequestCompleted(ZemvoRegisterUserContext *context);

protected:
    void emitStepCompleted() override;

private:
    bool userAnswer();
    bool openStore(const QByteArray &keyFile);
    bool failUser(int code, const QString &text);
    void removeHalfCreatedStore();
    bool m_wroteStore = false;
};
