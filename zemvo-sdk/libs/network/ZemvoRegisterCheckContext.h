#pragma once

#include "ZemvoRegisterCheckGetSaltContext.h"

#include <QVariant>

// The registration check (REGISTER CHECK): the password and this device on
// the registration channel; a success commits the registration's keys.
class ZemvoRegisterCheckContext : public ZemvoRegisterCheckGetSaltContext
{
    Q_OBJECT
public:
    ZemvoRegisterCheckContext(const QString &userName, const QString &password, const QString &deviceIdentifier,
                              const QString &deviceLabel, bool newUser, bool sync, bool isRekey, bool isSSO,
                              const ZemvoCore::RegistrationIdentity &identity, bool checkOnly, int requestId,
                              bool allowExistingDatabase);
    ~ZemvoRegisterCheckContext() override;

    bool checkPreconditions() override { return checkStepPreconditions(); }
    ZemvoHttpRequest *makeRequest() override { return checkRequest(); }
    void processResponse() override { checkAnswer(); }
    void dbDownloadStarted(bool value) override { emit signalDbDownloadStarted(value); }

    ZemvoCore::RegistrationReceipt *receipt = nullptr; // kept by the registration
    bool checkOnly;
    bool allowExistingDatabase;
    bool clearKeyOnFailure = true;
    bool newUserFlag;
    int attemptsLeft = -1;
    bool verificationRequired = false;
    QVariant activeDevices;
    QString serverUserId;
    QString deviceIdHex;

signals:
    void signalDbDownloadStarted(bool value);
    void signalRequestCompleted(ZemvoRegisterCheckContext *context);

protected:
    bool checkStepPreconditions(bool consultAllowExisting = true);
    ZemvoHttpRequest *checkRequest();
    bool checkAnswer();
    bool failed() const { return result != 1 || apiStatus != 0; }
    void emitStepCompleted() override { emit signalRequestCompleted(this); }

private:
    bool failCheck(const QString &text);
};
