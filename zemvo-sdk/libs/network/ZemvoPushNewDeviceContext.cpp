#include "ZemvoPushNewDeviceContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

#include <QJsonObject>

ZemvoPushNewDeviceContext::ZemvoPushNewDeviceContext(const QByteArray &device, const QByteArray &message)
    : ZemvoRequestContext(ZemvoRequestType::PushNewDevice, 0)
    , devicePayload(device)
    , messagePayload(message)
{
    qRegisterMetaType<ZemvoPushNewDeviceContext *>("ZemvoPushNewDeviceContext*");
}

bool ZemvoPushNewDeviceContext::fillRequestJson(QJsonObject &json)
{
    if (devicePayload.isEmpty())
        return false;
    json.insert(QStringLiteral("devicePayload"), QString::fromLatin1(devicePayload.toBase64()));
    if (!messagePayload.isEmpty())
        json.insert(QStringLiteral("messagePayload"), QString::fromLatin1(messagePayload.toBase64()));
    return true;
}

ZemvoHttpRequest *ZemvoPushNewDeviceContext::makeRequest()
{
    ZemvoHttpRequest *request = makeSessionMultipartRequest(ZemvoAppContext::pushNewDeviceURL());
    if (!request)
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't make request.";
    return request;
}

// The reply is a bare decimal status; text that is not a number reads as 0.
void ZemvoPushNewDeviceContext::processResponse()
{
    apiStatus = QString::fromLatin1(data).trimmed().toInt();
    result = 1;
    if (apiStatus != 0) {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoPushNewDeviceContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
