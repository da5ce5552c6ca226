#include "ZemvoRequestContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoPinCheck.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoTaskService.h"

#include <zemvocore/ZemvoCore.h>

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslKey>

ZemvoRequestContext::ZemvoRequestContext(ZemvoRequestType type, int id, ZemvoRequestType followUpType)
    : requestType(type)
    , requestId(id)
{
    if (followUpType != ZemvoRequestType::None)
        followUpTypes.append(followUpType);
}

ZemvoRequestContext::~ZemvoRequestContext()
{
    // A body never posted has no reply to free it. A posted one belongs to
    // its reply on the task thread and is not touched from here.
    if (!m_bodyPosted && httpRequest)
        delete httpRequest;
}

void ZemvoRequestContext::runDatabaseJob()
{
    if (localJob)
        executeJob();
}

QString ZemvoRequestContext::statusText() const
{
    return ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
}

bool ZemvoRequestContext::encryptRequestPayload(bool sessionMode)
{
    QJsonObject payload = sessionMode ? activeSessionIdentityJson(false) : QJsonObject();
    if (!fillRequestJson(payload))
        return false;
    if (!sessionMode)
        return encryptRegistrationPayload(payload);
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Indented));
    requestJson = text;
    const QString sealed = text.isEmpty() ? QString() : encryptServerSessionString(text);
    if (sealed.isEmpty())
        return false;
    jsonId = activeSessionAppId();
    jsonSecure = sealed;
    return true;
}

// Before an account exists: sealed to the server's key, the reply opened
// with the key kept in responseKey.
bool ZemvoRequestContext::encryptRegistrationPayload(const QJsonObject &payload)
{
    const QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    RegistrationPayload sealed;
    if (text.isEmpty() || !encryptServerRegistration(text, sealed))
        return false;
    jsonSecure = sealed.payload;
    jsonId = sealed.payloadId;
    requestJson = sealed.requestJson;
    responseKey = sealed.replyKey;
    return true;
}

bool ZemvoRequestContext::processJsonResponse()
{
    const QString text = responseKey.isEmpty() ? decryptServerSessionString(data)
                                               : decryptServerRegistration(data, responseKey);
    if (text.isEmpty()) {
        apiStatus = 9;
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText()
                                    + ", decrypted JSON response is not valid.";
        resultText = statusText();
        return false;
    }
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    bool consumed = false;
    QString reason = QStringLiteral(", result data is not valid.");
    if (document.isObject()) {
        QJsonObject object = document.object();
        consumed = processResponseJson(object);
    } else if (document.isArray()) {
        QJsonArray array = document.array();
        consumed = processResponseArray(array);
    } else {
        reason = QStringLiteral(", result data is not valid top-level JSON type.");
    }
    if (consumed)
        return true;
    apiStatus = 9;
    qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText() + reason;
    resultText = statusText();
    return false;
}

bool ZemvoRequestContext::processEncryptedReply()
{
    if (data.size() > 2)
        return processJsonResponse();
    apiStatus = statusFromBareReply(data);
    qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText();
    resultText = statusText();
    return false;
}

ZemvoHttpRequest *ZemvoRequestContext::makeSealedFormRequest(const QString &endpointUrl, const QString &secure,
                                                             const QString &id)
{
    httpRequest = new ZemvoHttpRequest;
    httpRequest->url = QUrl(endpointUrl);
    httpRequest->addFormTextPart(QStringLiteral("json_secure"), secure);
    httpRequest->addFormTextPart(QStringLiteral("json_id"), id);
    return httpRequest;
}

ZemvoHttpRequest *ZemvoRequestContext::makePayloadRequest(const QString &endpointUrl, bool sessionMode)
{
    if (!encryptRequestPayload(sessionMode)) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't make request.";
        return nullptr;
    }
    return makeSealedFormRequest(endpointUrl, jsonSecure, jsonId);
}

ZemvoHttpRequest *ZemvoRequestContext::makeSessionMultipartRequest(const QString &endpointUrl)
{
    return makePayloadRequest(endpointUrl, true);
}

ZemvoHttpRequest *ZemvoRequestContext::makeRegistrationMultipartRequest(const QString &endpointUrl)
{
    return makePayloadRequest(endpointUrl, false);
}

ZemvoHttpRequest *ZemvoRequestContext::makeSessionTextRequest(const QString &endpointUrl, const QString &text)
{
    jsonSecure = text;
    jsonId = activeSessionAppId();
    return makeSealedFormRequest(endpointUrl, jsonSecure, jsonId);
}

bool ZemvoRequestContext::takeCoreStatus(int status)
{
    result = status;
    if (result == 1) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        return true;
    }
    resultText = ZemvoStatusStrings::stringForStatus(result);
    qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    return false;
}

bool ZemvoRequestContext::requireActiveSession()
{
    if (getActiveSession())
        return true;
    qCWarning(lcNetwork).noquote() << kindName() + ": Error, active session required.";
    return false;
}

void ZemvoRequestContext::setReply(QNetworkReply *pendingReply)
{
    reply = pendingReply;
}

void ZemvoRequestContext::attachBodyToReply()
{
    if (httpRequest && reply) {
        httpRequest->setParent(reply);
        m_bodyPosted = true;
    }
}

void ZemvoRequestContext::readReply()
{
    if (reply)
        data = reply->readAll();
    reply = nullptr;
}

QVariant ZemvoRequestContext::getArgument(int id) const
{
    if (!arguments.contains(id)) {
        qCWarning(lcNetwork).noquote() << QStringLiteral("ERROR: Argument does not exist ( id = %1 )").arg(id);
        return QVariant();
    }
    return arguments.value(id);
}

void ZemvoRequestContext::slotProcessDeferredTask()
{
    awaitingTimer = false;
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (!service) {
        // The request is not sent; its caller still hears so, once.
        completeUnsent(QStringLiteral("Task Service Not Running."));
        return;
    }
    service->makeRequest(this, autoDelete, 0);
}

void ZemvoRequestContext::completeUnsent(const QString &text)
{
    completeFailed(text, kindName() + ": request not sent, " + text);
}

void ZemvoRequestContext::completeCutShort(const QString &text)
{
    retries = 0;
    completeFailed(text, kindName() + ": request cut short, " + text);
}

void ZemvoRequestContext::completeFailed(const QString &text, const QString &logLine)
{
    const bool release = autoDelete;
    apiStatus = -100;
    networkError = 0;
    resultText = text;
    qCInfo(lcNetwork).noquote() << logLine;
    // processError tells the caller, who may release the context at once.
    if (processError() && release)
        deleteLater();
}

bool ZemvoRequestContext::retryAfterError()
{
    ZemvoTaskService *service = ZemvoTaskService::instance();
    // A post the server may have acted on is reported, not sent again.
    if (retries <= 0 || !service || answerLost)
        return false;
    qCWarning(lcNetwork).noquote() << kindName() + ": network error, retrying request, remaining retries = "
                                + QString::number(retries - 1);
    result = 1;
    apiStatus = 0;
    resultText = QString();
    networkError = 0;
    --retries;
    service->makeRequest(this, autoDelete, 3000);
    return true;
}

bool ZemvoRequestContext::isPinningSwitchedOn()
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment && environment->certPinning();
}

void ZemvoRequestContext::takeBareStatusReply()
{
    if (data.size() > 2)
        return;
    apiStatus = statusFromBareReply(data);
    if (apiStatus != 0) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText();
        resultText = statusText();
    }
}
