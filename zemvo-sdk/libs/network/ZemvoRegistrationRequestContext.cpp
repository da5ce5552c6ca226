#include "ZemvoRegistrationRequestContext.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoRegistrationContext.h"

ZemvoRegistrationRequestContext::ZemvoRegistrationRequestContext(ZemvoRequestType type,
                                                                 ZemvoRegistrationContext *registration_,
                                                                 const QString &userName, const QString &endpointUrl)
    : ZemvoRequestContext(type, 0)
    , registration(registration_)
    , m_endpointUrl(endpointUrl)
{
    setArgument(2, userName);
}

// The request JSON holds key material: it is sealed, never logged.
ZemvoHttpRequest *ZemvoRegistrationRequestContext::makeRequest()
{
    if (!registration)
        return nullptr;
    return makeRegistrationMultipartRequest(m_endpointUrl);
}

// The reply is a bare decimal status; text that is not a number reads as 0.
void ZemvoRegistrationRequestContext::processResponse()
{
    apiStatus = QString::fromLatin1(data).trimmed().toInt();
    result = 1;
    if (apiStatus != 0) {
        resultText = statusText();
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + resultText;
    } else if (!createLocalAccount()) {
        apiStatus = -2;
        resultText = localFailureText();
        qCWarning(lcNetwork).noquote() << kindName() + ": failed to init zemvo account!";
    }
    emitCompleted();
}

bool ZemvoRegistrationRequestContext::createLocalAccount()
{
    return registration && registration->createLocalAccount(this);
}

bool ZemvoRegistrationRequestContext::processError()
{
    emitCompleted();
    return true;
}
