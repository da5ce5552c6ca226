#include "ZemvoContactValidateContext.h"

#include "Contact.h"
#include "ZemvoAppContext.h"
#include "ZemvoContactMan.h"
#include "ZemvoServicesLog.h"
#include "ZemvoSession.h"

#include <QDebug>

using ZemvoCore::ZemvoContactMan;

ZemvoContactValidateContext::ZemvoContactValidateContext(const QString &value, bool isEmail, int id)
    : ZemvoRequestContext(ZemvoRequestType::ContactValidate, id)
    , contact(std::make_unique<Contact>())
{
    qRegisterMetaType<ZemvoContactValidateContext *>("ZemvoContactValidateContext*");
    (isEmail ? contact->emails : contact->phoneNumbers).append(value);
}

ZemvoContactValidateContext::~ZemvoContactValidateContext() = default;

ZemvoHttpRequest *ZemvoContactValidateContext::makeRequest()
{
    if (!ZemvoCore::ZemvoSession::activeSession()) {
        qCWarning(lcServices).noquote() << kindName() + ": Error, active session required.";
        return nullptr;
    }
    ZemvoContactMan *manager = ZemvoContactMan::current();
    const QString text = manager ? manager->contactQueryString(*contact) : QString();
    if (text.isEmpty()) {
        qCWarning(lcServices).noquote() << kindName() + ": Error, Unable to construct a query";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getXUsersURL(), text);
}

void ZemvoContactValidateContext::processResponse()
{
    ZemvoContactMan *manager = ZemvoContactMan::current();
    if (!ZemvoCore::ZemvoSession::activeSession() || !manager) {
        apiStatus = -2;
        resultText = QStringLiteral("No Active Session");
        qCWarning(lcServices).noquote() << kindName() + ": Error, No active session.";
        emit signalRequestCompleted(this);
        return;
    }
    const auto answer = manager->processContactQueryResult(data, contact->id);
    if (!answer) {
        apiStatus = -2;
        resultText = QStringLiteral("Could not parse response.");
        qCWarning(lcServices).noquote() << kindName() + ": Error, Could not parse contact validation result.";
    } else if (answer->apiStatus == 0) {
        users = answer->users;
        apiStatus = 0;
        qCInfo(lcServices).noquote() << kindName() + ": Request succeeded.";
    } else {
        apiStatus = answer->apiStatus;
        resultText = statusText();
        qCWarning(lcServices).noquote() << kindName() + ": Request failed. Error = " + resultText;
    }
    emit signalRequestCompleted(this);
}

bool ZemvoContactValidateContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
