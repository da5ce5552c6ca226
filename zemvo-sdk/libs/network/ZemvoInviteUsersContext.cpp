#include "ZemvoInviteUsersContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoIntResponse.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

ZemvoInviteUsersContext::ZemvoInviteUsersContext(const QStringList &phones, const QStringList &addresses, int id)
    : ZemvoRequestContext(ZemvoRequestType::InviteUsers, id), phoneNumbers(phones), emails(addresses)
{
    qRegisterMetaType<ZemvoInviteUsersContext *>("ZemvoInviteUsersContext*");
}

ZemvoHttpRequest *ZemvoInviteUsersContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    return makeSessionTextRequest(ZemvoAppContext::inviteUsersURL(), session->getInviteUsersString(phoneNumbers, emails));
}

void ZemvoInviteUsersContext::processResponse()
{
    result = ZemvoIntResponse::parseIntResponse(data);
    if (result == 1) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Request succeeded.";
    } else {
        resultText = ZemvoStatusStrings::stringForStatus(result);
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoInviteUsersContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
