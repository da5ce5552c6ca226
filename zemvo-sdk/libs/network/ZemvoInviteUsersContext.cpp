/*
 * Sends the invitations as one text request built by the active session and reads back a plain
 * status code. Both outcomes end with signalRequestCompleted.
 */
#include "ZemvoInviteUsersContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoIntResponse.h"
#include "ZemvoSession.h"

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
    // parseIntResponse() has already turned the server's 0 into the core's 1, which is the form
    // passed on here.
    takeCoreStatus(ZemvoIntResponse::parseIntResponse(data));
    emit signalRequestCompleted(this);
}

bool ZemvoInviteUsersContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
