#include "ZemvoNetworkRefuseContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoIntResponse.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

ZemvoNetworkRefuseContext::ZemvoNetworkRefuseContext(const QStringList &networks, int id)
    : ZemvoRequestContext(ZemvoRequestType::NetworkRefuse, id), networkIds(networks)
{
    qRegisterMetaType<ZemvoNetworkRefuseContext *>("ZemvoNetworkRefuseContext*");
}

ZemvoHttpRequest *ZemvoNetworkRefuseContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::refuseNetworkURL(), session->getRefuseNetworkString(networkIds));
}

void ZemvoNetworkRefuseContext::processResponse()
{
    result = ZemvoIntResponse::parseIntResponse(data);
    if (result == 1) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    } else {
        resultText = ZemvoStatusStrings::stringForStatus(result);
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoNetworkRefuseContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
