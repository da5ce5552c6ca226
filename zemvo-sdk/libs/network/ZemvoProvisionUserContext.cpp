#include "ZemvoProvisionUserContext.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

#include <zemvocore/ZemvoCore.h>

namespace {

constexpr int kRequestTimeoutMs = 15000;

} // namespace

ZemvoProvisionUserContext::ZemvoProvisionUserContext(const QVariantMap &requestValues_,
                                                     const QByteArray &verificationData_, int requestId_)
    : ZemvoRequestContext(ZemvoRequestType::ProvisionUser, requestId_)
    , requestValues(requestValues_)
    , verificationData(verificationData_)
{
    qRegisterMetaType<ZemvoProvisionUserContext *>("ZemvoProvisionUserContext*");
    timeoutMs = kRequestTimeoutMs;
}

ZemvoProvisionUserContext::~ZemvoProvisionUserContext()
{
    verificationData.fill('\0');
}

ZemvoHttpRequest *ZemvoProvisionUserContext::makeRequest()
{
    QByteArray sealed;
    if (!verificationData.isEmpty()) {
        sealed = ZemvoCore::ZemvoSession::encryptVerificationData(verificationData);
        if (sealed.isEmpty()) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Error, could not encode verification data.";
            return nullptr;
        }
    }
    requestStrings.clear();
    const QVariantMap strings = ZemvoCore::ZemvoSession::getProvisionUserString(requestValues, sealed);
    for (auto it = strings.constBegin(); it != strings.constEnd(); ++it)
        requestStrings.insert(it.key(), it.value().toString());
    ZemvoHttpRequest *request =
        makeSealedFormRequest(ZemvoAppContext::provisionUserURL(), requestStrings.value(QStringLiteral("json_secure")),
                              requestStrings.value(QStringLiteral("json_id")));
    if (!sealed.isEmpty())
        request->addFormBinaryPart(QStringLiteral("blob"), sealed);
    return request;
}

void ZemvoProvisionUserContext::processResponse()
{
    if (data.isEmpty()) {
        // An empty answer still ends the step, once, as a failure.
        qCWarning(lcNetwork, "ZemvoProvisionUserContext::processResponse(): response is empty!");
        result = -1;
        resultText = ZemvoStatusStrings::stringForStatus(ZEMVO_STATUS_VALIDATION);
        emit signalRequestCompleted(this);
        return;
    }
    qint32 status = ZEMVO_STATUS_UNKNOWN, api = -2;
    responseValues = ZemvoCore::ZemvoSession::processProvisionUserResult(
        data, requestStrings.value(QStringLiteral("key")), status, api);
    result = status;
    apiStatus = api;
    if (apiStatus != 0) {
        failWithApiStatus();
    } else if (result == 1) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        const QVariant step = responseValues.value(QStringLiteral("next_step"));
        bool isNumber = false;
        nextStep = step.userType() == QMetaType::Int ? step.toInt(&isNumber) : -1;
        if (!isNumber)
            nextStep = -1;
        qCInfo(lcNetwork).noquote() << kindName() + ": next_step =" << nextStep;
    } else {
        resultText = ZemvoStatusStrings::stringForStatus(result);
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Status Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

void ZemvoProvisionUserContext::failWithApiStatus()
{
    switch (apiStatus) {
    case 29: invalidEmailDomain = true; break;
    case 30: wrongCellCode = true; break;
    case 6: userExists = true; break;
    case 31: invalidNetworkJoin = true; break;
    case 2: invalidUserName = true; break;
    default: break;
    }
    QString argument = requestValues.value(QStringLiteral("email")).toString();
    if (argument.isEmpty())
        argument = requestValues.value(QStringLiteral("username")).toString();
    resultText = ZemvoAPICodeStrings::stringForCode(apiStatus, argument);
    qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. ApiStatus Error = " + resultText;
}

bool ZemvoProvisionUserContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
