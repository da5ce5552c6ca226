#include "ZemvoServerCheckContext.h"

#include "ZemvoNetworkLog.h"

#include <QDebug>

ZemvoServerCheckContext::ZemvoServerCheckContext(const QString &serverHost, const QStringList &certs, int id)
    : ZemvoRequestContext(ZemvoRequestType::ServerCheck, id)
    , host(serverHost)
    , certificates(certs)
{
    qRegisterMetaType<ZemvoServerCheckContext *>("ZemvoServerCheckContext*");
    timeoutMs = 15000;
    setPinnedCertificates(certificates);
}

// The check sends an empty form. A registration payload built first would
// never be sent, and sealing it needs a server key, which a host being
// probed before its network configuration was read does not have yet; so
// it is not built and the probe depends on the host alone.
ZemvoHttpRequest *ZemvoServerCheckContext::makeRequest()
{
    httpRequest = new ZemvoHttpRequest;
    httpRequest->url = QUrl(host + QStringLiteral("/heartbeat.php"));
    return httpRequest;
}

void ZemvoServerCheckContext::processResponse()
{
    if (httpStatus == 200) {
        qCDebug(lcNetwork).noquote() << kindName() + ": Server check successful, Host = " + host;
    } else {
        apiStatus = -3;
        resultText = QStringLiteral("Server check failed,  Host = ") + host + QStringLiteral(", HTTP Status = ")
                     + QString::number(httpStatus);
        qCDebug(lcNetwork).noquote() << kindName() + ": " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoServerCheckContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
