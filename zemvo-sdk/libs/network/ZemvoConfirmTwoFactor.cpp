#include "ZemvoConfirmTwoFactor.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

ZemvoConfirmTwoFactor::ZemvoConfirmTwoFactor(const QString &code, bool disable, int id)
    : ZemvoRequestContext(ZemvoRequestType::Confirm2FA, id), authCode(code), disable2FA(disable)
{
    qRegisterMetaType<ZemvoConfirmTwoFactor *>("ZemvoConfirmTwoFactor*");
}

// A text the library cannot build is posted empty; the server refuses it.
// The code itself never reaches a log.
ZemvoHttpRequest *ZemvoConfirmTwoFactor::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    CFStringRef code = cfStringFromQString(authCode);
    int32_t status = 0;
    CFStringRef text = activeSessionGetConfirmTwoFactorString(getActiveSession(), disable2FA ? 1 : 0, code, &status);
    if (code)
        CFRelease(code);
    const QString secure = qStringFromCFString(text, true);
    qCDebug(lcNetwork).noquote() << kindName() + ", Disable2FA = " + (disable2FA ? "true" : "false");
    return makeSessionTextRequest(ZemvoAppContext::confirmTwoFactorURL(), zemvoIsError(status) ? QString() : secure);
}

void ZemvoConfirmTwoFactor::processResponse()
{
    bool isNumber = false;
    apiStatus = data.trimmed().toInt(&isNumber);
    if (!isNumber)
        apiStatus = -2;
    if (apiStatus != 0 || result != 1) {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoConfirmTwoFactor::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
