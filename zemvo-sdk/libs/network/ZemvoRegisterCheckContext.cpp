#include "ZemvoRegisterCheckContext.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoStatusStrings.h"

namespace {

constexpr int kUserExists = 6;
constexpr int kSuspendPreviousDevice = 15;
constexpr int kVerificationRequired = 1063;
constexpr int kWrongPassword = 13;
constexpr int kAccountLocked = 62;

} // namespace

ZemvoRegisterCheckContext::ZemvoRegisterCheckContext(const QString &userName, const QString &password,
                                                     const QString &deviceIdentifier, const QString &deviceLabel,
                                                     bool newUser, bool sync, bool isRekey, bool isSSO,
                                                     const ZemvoCore::RegistrationIdentity &identity, bool checkOnly_,
                                                     int requestId, bool allowExistingDatabase_)
    : ZemvoRegisterCheckGetSaltContext(ZemvoRequestType::RegisterCheck, userName, password, deviceIdentifier,
                                       deviceLabel, newUser, sync, isRekey, isSSO, identity, requestId)
    , checkOnly(checkOnly_)
    , allowExistingDatabase(allowExistingDatabase_)
    , newUserFlag(newUser)
{
    qRegisterMetaType<ZemvoRegisterCheckContext *>("ZemvoRegisterCheckContext*");
}

ZemvoRegisterCheckContext::~ZemvoRegisterCheckContext()
{
    if (failed() && clearKeyOnFailure)
        ZemvoDBAdapter::closeDatabase();
}

bool ZemvoRegisterCheckContext::checkStepPreconditions(bool consultAllowExisting)
{
    if (!registration) {
        qCWarning(lcNetwork).noquote() << kindName() + ": No registration context.";
        resultText = tr("No registration context.");
        return false;
    }
    if ((consultAllowExisting && allowExistingDatabase) || checkOnly || !ZemvoDBAdapter::dbFileExists()) {
        if (registration->hasError()) {
            registration->close();
            resultText = ZemvoStatusStrings::stringForStatus(registration->status());
            qCWarning(lcNetwork).noquote() << kindName() + ": " + resultText;
            return false;
        }
        return saltPreconditions();
    }
    registration->close();
    qCWarning(lcNetwork).noquote() << kindName() + ": Cannot register if there is an existing account.";
    resultText = tr("Cannot register if there is an existing account.");
    return false;
}

ZemvoHttpRequest *ZemvoRegisterCheckContext::checkRequest()
{
    qCInfo(lcNetwork, "makeRequest: registerCheck");
    int status = 0;
    return stringsRequest(registration->checkStrings(&status), checkUrl());
}

bool ZemvoRegisterCheckContext::failCheck(const QString &text)
{
    registration->close();
    qCWarning(lcNetwork).noquote() << kindName() + ":  Failed, Error = " + text;
    advanceType();
    resultText = text;
    if (apiStatus == 0)
        result = -1;
    emitStepCompleted();
    return false;
}

bool ZemvoRegisterCheckContext::checkAnswer()
{
    apiStatus = registration->processCheckResult(data);
    const bool rekey = registration->isRekey();
    if (rekey && apiStatus == kUserExists) {
        receipt = registration->takeReceipt();
        if (!receipt)
            return failCheck(ZemvoStatusStrings::stringForStatus(registration->status()));
        apiStatus = 0;
    } else if (apiStatus == 0 || apiStatus == kSuspendPreviousDevice) {
        receipt = registration->takeReceipt();
        if (!receipt || (registration->hasError() && rekey))
            return failCheck(ZemvoStatusStrings::stringForStatus(registration->status()));
    } else if (apiStatus == kVerificationRequired) {
        receipt = registration->takeReceipt();
        resultText = ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
        activeDevices = registration->activeDevices();
        serverUserId = registration->serverUserId();
        deviceIdHex = registration->deviceIdHex();
        qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = " + resultText;
        advanceType();
        verificationRequired = true;
        emitStepCompleted();
        return false;
    } else {
        attemptsLeft = apiStatus == kWrongPassword || apiStatus == kAccountLocked ? registration->attemptsLeft() : -1;
        registration->close();
        const QString text = ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
        qCInfo(lcNetwork).noquote() << "ZemvoRegisterCheck: Failed, Error = " + text;
        advanceType();
        resultText = apiStatus == -2 ? tr("Incorrect username or password") : text;
        emitStepCompleted();
        return false;
    }
    qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    advanceType();
    emitStepCompleted();
    return true;
}
