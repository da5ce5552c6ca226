/*
 * Puts all the given network IDs into one refusal string for the active session, so a single
 * integer reply answers for the whole list. takeCoreStatus receives that integer before completion
 * is signalled, and no request is built without an active session.
 */
#include "ZemvoNetworkRefuseContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoIntResponse.h"
#include "ZemvoSession.h"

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
    takeCoreStatus(ZemvoIntResponse::parseIntResponse(data));
    emit signalRequestCompleted(this);
}

bool ZemvoNetworkRefuseContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
