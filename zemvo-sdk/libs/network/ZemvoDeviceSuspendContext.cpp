#include "ZemvoDeviceSuspendContext.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccountCalls.h"
#include "ZemvoAppContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoNetworkLog.h"

using ZemvoCore::ZemvoAccountCalls;
using ZemvoCore::ZemvoDeviceMan;

ZemvoDeviceSuspendContext::ZemvoDeviceSuspendContext(const QString &deviceAppId, int id)
    : ZemvoRequestContext(ZemvoRequestType::DeviceSuspend, id), appId(deviceAppId)
{
    qRegisterMetaType<ZemvoDeviceSuspendContext *>("ZemvoDeviceSuspendContext*");
}

ZemvoHttpRequest *ZemvoDeviceSuspendContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    qint32 status = 0;
    const QString text = ZemvoAccountCalls::suspendDeviceString(
        appId.isNull() ? std::nullopt : std::optional<QString>(appId), status);
    if (status != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, failed to make key for suspend.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::doSuspendURL(), text);
}

void ZemvoDeviceSuspendContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(&ZemvoAccountCalls::suspendDeviceResult, status);
    ZemvoDeviceMan::instance().setLastStatus(status);
    if (apiStatus != 0) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = "
                                              + ZemvoAPICodeStrings::stringForCode(apiStatus, QStringLiteral("on suspend"));
        resultText = statusText();
    } else {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
        ZemvoDeviceMan::instance().setInfoLoaded(false);
    }
    emit signalRequestCompleted(this);
}

bool ZemvoDeviceSuspendContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
