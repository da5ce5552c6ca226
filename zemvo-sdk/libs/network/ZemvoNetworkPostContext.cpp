/*
 * Sends a request to targetUrl as given, with no session needed, and judges the reply by its HTTP
 * status alone; the body is not looked at. Both response paths end with signalRequestCompleted.
 */
#include "ZemvoNetworkPostContext.h"

#include "ZemvoNetworkLog.h"

#include <QDebug>

ZemvoNetworkPostContext::ZemvoNetworkPostContext(const QString &target, int id)
    : ZemvoRequestContext(ZemvoRequestType::ServerCheck, id)
    , targetUrl(target)
{
    qRegisterMetaType<ZemvoNetworkPostContext *>("ZemvoNetworkPostContext*");
}

ZemvoHttpRequest *ZemvoNetworkPostContext::makeRequest()
{
    httpRequest = new ZemvoHttpRequest;
    httpRequest->url = QUrl(targetUrl);
    return httpRequest;
}

void ZemvoNetworkPostContext::processResponse()
{
    // Other 2xx codes fail too: a 204 sets apiStatus to -3. On 200 the statuses are left as they
    // were.
    if (httpStatus != 200) {
        apiStatus = -3;
        resultText = QStringLiteral("Server check failed,  Host = ") + targetUrl + QStringLiteral(", HTTP Status = ")
                     + QString::number(httpStatus);
        qCDebug(lcNetwork).noquote() << kindName() + ": " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoNetworkPostContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
