#include "ZemvoRegisterCheckGetSaltContext.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoNetworkLog.h"

#include <zemvocore/ZemvoCore.h>

#include <QFile>

namespace {

constexpr int kRequestTimeoutMs = 15000;
constexpr int kBotProduct = 3;
constexpr int kLibraryError = 9;

QByteArray readDeviceSalt()
{
    QFile file(getDataFilePath(QStringLiteral("ds.zmv")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ZemvoRegisterCheckGetSaltContext::ZemvoRegisterCheckGetSaltContext(
    ZemvoRequestType followUpType, const QString &userName, const QString &password, const QString &deviceIdentifier,
    const QString &deviceLabel, bool newUser, bool sync, bool isRekey, bool isSSO,
    const ZemvoCore::RegistrationIdentity &identity, int requestId)
    : ZemvoRequestContext(ZemvoRequestType::RegisterCheckGetSalt, requestId, followUpType)
    , registration(std::make_unique<ZemvoCore::ZemvoRegistrationCtx>(deviceIdentifier, newUser, readDeviceSalt(), sync,
                                                                      isRekey, isSSO, identity))
{
    qRegisterMetaType<ZemvoRegisterCheckGetSaltContext *>("ZemvoRegisterCheckGetSaltContext*");
    timeoutMs = kRequestTimeoutMs;
    if (!registration->hasError()) {
        registration->setUserName(userName);
        registration->setPassword(password);
        registration->setDeviceLabel(deviceLabel);
        registration->setPlatform(QStringLiteral("Windows"));
    }
}

ZemvoRegisterCheckGetSaltContext::~ZemvoRegisterCheckGetSaltContext() = default;

QString ZemvoRegisterCheckGetSaltContext::checkUrl()
{
    return zemvoProductGetProductType() == kBotProduct ? ZemvoAppContext::registerBotUserCheckURL()
                                                       : ZemvoAppContext::registerUserCheckURL();
}

QString ZemvoRegisterCheckGetSaltContext::userUrl()
{
    return zemvoProductGetProductType() == kBotProduct ? ZemvoAppContext::registerBotUserURL()
                                                       : ZemvoAppContext::registerUserURL();
}

bool ZemvoRegisterCheckGetSaltContext::processError()
{
    emitStepCompleted();
    return true;
}

bool ZemvoRegisterCheckGetSaltContext::saltPreconditions()
{
    if (!registration) {
        qCWarning(lcNetwork).noquote() << kindName() + ": No registration context.";
        resultText = tr("No registration context.");
        return false;
    }
    if (registration->update() == 1)
        return true;
    registration->close();
    resultText = ZemvoAPICodeStrings::stringForCode(kLibraryError, QString());
    qCWarning(lcNetwork).noquote() << kindName() + ": " + resultText;
    return false;
}

ZemvoHttpRequest *ZemvoRegisterCheckGetSaltContext::stringsRequest(const QMap<QString, QString> &strings,
                                                                   const QString &endpoint)
{
    if (registration->hasError() || strings.value(QStringLiteral("json_secure")).isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Failure, Unable to construct a query, Error = "
                                              + ZemvoAPICodeStrings::stringForCode(kLibraryError, QString());
        return nullptr;
    }
    return makeSealedFormRequest(endpoint, strings.value(QStringLiteral("json_secure")),
                                 strings.value(QStringLiteral("json_id")));
}

ZemvoHttpRequest *ZemvoRegisterCheckGetSaltContext::saltRequest()
{
    qCInfo(lcNetwork).noquote() << "makeRequest: registerCheck Get SALT, request timeout = " << timeoutMs;
    int status = 0;
    return stringsRequest(registration->checkGetSaltStrings(&status), checkUrl());
}

void ZemvoRegisterCheckGetSaltContext::advanceType()
{
    if (!followUpTypes.isEmpty())
        requestType = followUpTypes.takeFirst();
}

bool ZemvoRegisterCheckGetSaltContext::saltAnswer()
{
    apiStatus = registration->processGetSaltResult(data);
    if (apiStatus != 0) {
        registration->close();
        const QString text = ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
        qCWarning(lcNetwork).noquote() << kindName() + ": Failed, Error = " + text;
        advanceType();
        resultText = apiStatus == -2 ? QStringLiteral("Registration Failure(1)") : text;
        emitStepCompleted();
        return false;
    }
    qCInfo(lcNetwork, "RegisterCheckGetSalt: Request succeeded.");
    advanceType();
    emitStepCompleted();
    return true;
}
