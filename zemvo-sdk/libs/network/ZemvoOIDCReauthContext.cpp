/*
 * Sends a session request without fields of its own and takes the answer from the bare status
 * reply. The status is taken before completion is signalled, so a listener can act on it directly.
 */
#include "ZemvoOIDCReauthContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

namespace {

// Ten seconds, which the constructor sets as this request's timeout.
constexpr int kTimeoutMs = 10000;

}

ZemvoOIDCReauthContext::ZemvoOIDCReauthContext()
    : ZemvoRequestContext(ZemvoRequestType::OidcReauth, 0)
{
    qRegisterMetaType<ZemvoOIDCReauthContext *>("ZemvoOIDCReauthContext*");
    timeoutMs = kTimeoutMs;
}

ZemvoHttpRequest *ZemvoOIDCReauthContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::doSSOReauthURL());
}

void ZemvoOIDCReauthContext::processResponse()
{
    takeBareStatusReply();
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCReauthContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
