/*
 * Sends the code for an external id and marks that id as verified when the server's answer is
 * good. makeRequest() builds the text from id and code and returns null if that fails;
 * processResponse() reads the answer. Both leave their status in the shared ZemvoDeviceMan.
 */
#include "ZemvoVerifyExternalIDContext.h"

#include "ZemvoAccountCalls.h"
#include "ZemvoAppContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoNetworkLog.h"

using ZemvoCore::ZemvoAccountCalls;
using ZemvoCore::ZemvoDeviceMan;

ZemvoVerifyExternalIDContext::ZemvoVerifyExternalIDContext(int type, const QString &id, const QString &sentCode,
                                                           int requestIdValue)
    : ZemvoRequestContext(ZemvoRequestType::VerifyExternalId, requestIdValue)
    , idType(type)
    , externalId(id)
    , code(sentCode)
{
    qRegisterMetaType<ZemvoVerifyExternalIDContext *>("ZemvoVerifyExternalIDContext*");
}

ZemvoHttpRequest *ZemvoVerifyExternalIDContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    // Starts at 0, so a call that leaves it untouched counts as failed.
    qint32 status = 0;
    const QString text = ZemvoAccountCalls::idConnectVerifyString(externalId, code, status);
    ZemvoDeviceMan::instance().setLastStatus(status);
    if (status != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, Failed to make key for Verify ID Connection.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::verifyUserRegistrationCodeURL(), text);
}

void ZemvoVerifyExternalIDContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(&ZemvoAccountCalls::idConnectResult, status);
    ZemvoDeviceMan::instance().setLastStatus(status);
    if (apiStatus != 0) {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    } else {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        // idType and externalId are public and are read again here, so they must not change while
        // the request is under way.
        ZemvoDeviceMan::instance().setExternalIdVerified(idType, externalId);
    }
    // Comes last, so that a listener finds resultText and the device manager already up to date.
    emit signalRequestCompleted(this);
}

bool ZemvoVerifyExternalIDContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
