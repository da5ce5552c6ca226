#include "ZemvoOIDCReauthContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

namespace {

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

bool ZemvoOIDCReauthContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
