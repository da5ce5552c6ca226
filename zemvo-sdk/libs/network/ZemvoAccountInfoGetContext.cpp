/*
 * Asks the server about the account itself and keeps the answer in the shared ZemvoDeviceMan.
 * makeRequest clears the manager and builds the query, and processResponse decodes the reply and
 * stores the info only on success. Both record the library's status in the manager.
 * processResponse and processError end in the same signal, so a listener has to look at apiStatus
 * and result.
 */
#include "ZemvoAccountInfoGetContext.h"

#include "ZemvoAccountCalls.h"
#include "ZemvoAppContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoStatusStrings.h"

using ZemvoCore::ZemvoAccountCalls;
using ZemvoCore::ZemvoDeviceMan;

ZemvoAccountInfoGetContext::ZemvoAccountInfoGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::AccountInfoGet, id)
{
    // Registered by name so that the pointer can pass through queued signal connections.
    qRegisterMetaType<ZemvoAccountInfoGetContext *>("ZemvoAccountInfoGetContext*");
}

// The device list is emptied at once: it stays empty until the answer has
// been read.
ZemvoHttpRequest *ZemvoAccountInfoGetContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    ZemvoDeviceMan &devices = ZemvoDeviceMan::instance();
    devices.clear();
    qint32 status = 0;
    const QString text = ZemvoAccountCalls::selfQueryString(status);
    devices.setLastStatus(status);
    return makeSessionTextRequest(ZemvoAppContext::getSelfInfoURL(), text);
}

void ZemvoAccountInfoGetContext::processResponse()
{
    ZemvoCore::ZemvoAccountInfo info;
    qint32 status = 1;
    apiStatus = readCoreAnswer(
        [&info](const QByteArray &reply, qint32 &s) {
            // Two codes leave this callback: the API code as its return value and the library's
            // status through s, where 1 means success.
            qint32 api = 0;
            ZemvoAccountCalls::processSelfQueryResult(info, reply, api, s);
            return int(api);
        },
        status);
    ZemvoDeviceMan &devices = ZemvoDeviceMan::instance();
    devices.setLastStatus(status);
    // An answer that does not open fails with the library's status too,
    // never as success.
    if (status != 1)
        result = status;
    // The API code takes precedence in the text. With apiStatus 0 and status -5, result becomes -5
    // and its text comes from ZemvoStatusStrings.
    if (apiStatus != 0)
        resultText = statusText();
    else if (result != 1)
        resultText = ZemvoStatusStrings::stringForStatus(result);
    if (apiStatus != 0 || result != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    } else {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        // The info goes in before the flag that announces it; a failed answer sets neither.
        devices.setInfo(info);
        devices.setInfoLoaded(true);
    }
    emit signalRequestCompleted(this);
}

bool ZemvoAccountInfoGetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
