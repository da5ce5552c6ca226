/*
 * Sends a session request that adds no fields of its own and leaves the reading of the short
 * status reply to takeBareStatusReply. Completion is signalled on the error path too.
 */
#include "ZemvoOIDCLogoutContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

namespace {

// Ten seconds, set as this request's own timeout in the constructor.
constexpr int kTimeoutMs = 10000;

}

ZemvoOIDCLogoutContext::ZemvoOIDCLogoutContext()
    : ZemvoRequestContext(ZemvoRequestType::OidcLogout, 0)
{
    qRegisterMetaType<ZemvoOIDCLogoutContext *>("ZemvoOIDCLogoutContext*");
    timeoutMs = kTimeoutMs;
}

ZemvoHttpRequest *ZemvoOIDCLogoutContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::doSSOLogoutURL());
}

void ZemvoOIDCLogoutContext::processResponse()
{
    takeBareStatusReply();
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCLogoutContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
