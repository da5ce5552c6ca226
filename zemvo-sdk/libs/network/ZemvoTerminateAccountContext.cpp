#include "ZemvoTerminateAccountContext.h"

#include "ZemvoAccountCalls.h"
#include "ZemvoAppContext.h"
#include "ZemvoDeviceMan.h"
#include "ZemvoNetworkLog.h"

using ZemvoCore::ZemvoAccountCalls;
using ZemvoCore::ZemvoDeviceMan;

ZemvoTerminateAccountContext::ZemvoTerminateAccountContext(const QString &accountPassword,
                                                           const QByteArray &checkData, int id)
    : ZemvoRequestContext(ZemvoRequestType::TerminateAccount, id), password(accountPassword),
      registrationData(checkData)
{
    qRegisterMetaType<ZemvoTerminateAccountContext *>("ZemvoTerminateAccountContext*");
}

ZemvoHttpRequest *ZemvoTerminateAccountContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    qint32 status = 0;
    const QString text = ZemvoAccountCalls::suspendAccountString(password, registrationData, status);
    if (status != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, failed to make key for terminate";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::doKillURL(), text);
}

void ZemvoTerminateAccountContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(&ZemvoAccountCalls::suspendDeviceResult, status);
    if (apiStatus == 0) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Local Terminate succeeded.";
        ZemvoDeviceMan::instance().setInfoLoaded(false);
    } else {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Local Terminate failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoTerminateAccountContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
