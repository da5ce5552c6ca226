#include "ZemvoOIDCLogoutContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

namespace {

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
    // Only a bare status is an answer; anything longer leaves the outcome
    // as it was.
    if (data.size() <= 2) {
        apiStatus = statusFromBareReply(data);
        if (apiStatus != 0) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + statusText();
            resultText = statusText();
        }
    }
    emit signalRequestCompleted(this);
}

bool ZemvoOIDCLogoutContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
