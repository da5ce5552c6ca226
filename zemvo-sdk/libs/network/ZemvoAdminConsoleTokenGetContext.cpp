/*
 * Requests the console token for the current session and stores it in adminConsoleToken.
 * processResponse passes the reply through processEncryptedReply, and processResponseJson takes
 * the token from the JSON. The completion signal follows on success and failure alike.
 */
#include "ZemvoAdminConsoleTokenGetContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

ZemvoAdminConsoleTokenGetContext::ZemvoAdminConsoleTokenGetContext(int id)
    : ZemvoRequestContext(ZemvoRequestType::AdminConsoleGetToken, id)
{
    qRegisterMetaType<ZemvoAdminConsoleTokenGetContext *>("ZemvoAdminConsoleTokenGetContext*");
}

ZemvoHttpRequest *ZemvoAdminConsoleTokenGetContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::getAdminConsoleTokenURL());
}

void ZemvoAdminConsoleTokenGetContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoAdminConsoleTokenGetContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoAdminConsoleTokenGetContext::processResponseJson(QJsonObject &json)
{
    // toString gives an empty string for a missing key or a value that is not a string, so the one
    // test below covers those cases too.
    adminConsoleToken = json.value(QStringLiteral("admin_console_token")).toString();
    if (!adminConsoleToken.isEmpty())
        return true;
    qCWarning(lcNetwork).noquote() << kindName() + ": Request Warning. admin console token is empty.";
    return false;
}
