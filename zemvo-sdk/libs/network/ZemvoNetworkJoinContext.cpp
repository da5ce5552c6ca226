/*
 * Builds the join string from networkId and extraIds for the active session and reduces the
 * integer reply to apiStatus, result and a text. The request is made only while a session is
 * active; a null return means none was built. Completion is signalled after the statuses are set.
 */
#include "ZemvoNetworkJoinContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoIntResponse.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

ZemvoNetworkJoinContext::ZemvoNetworkJoinContext(const QString &network, const QStringList &ids, int id)
    : ZemvoRequestContext(ZemvoRequestType::NetworkJoin, id), networkId(network), extraIds(ids)
{
    qRegisterMetaType<ZemvoNetworkJoinContext *>("ZemvoNetworkJoinContext*");
}

ZemvoHttpRequest *ZemvoNetworkJoinContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::joinNetworkURL(),
                                  session->getJoinNetworkString(networkId, extraIds));
}

void ZemvoNetworkJoinContext::processResponse()
{
    qint32 status = 1;
    apiStatus = ZemvoIntResponse::processIntResponse(data, status);
    result = status;
    // apiStatus takes precedence: with apiStatus 5 and result -2 the text describes the 5. Only
    // apiStatus 0 with result 1 adds no text, which the log lines below take as success.
    if (apiStatus != 0)
        resultText = statusText();
    else if (result != 1)
        resultText = ZemvoStatusStrings::stringForStatus(result);
    if (resultText.isEmpty())
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    else
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    emit signalRequestCompleted(this);
}

bool ZemvoNetworkJoinContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
