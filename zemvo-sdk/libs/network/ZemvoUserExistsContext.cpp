#include "ZemvoUserExistsContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoUserStateReply.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {

QString serverHashOf(const QString &value, const ZemvoRequestContext &context)
{
    CFStringRef text = value.isEmpty() ? nullptr : cfStringFromQString(value);
    if (!text) {
        qCWarning(lcNetwork).noquote() << context.kindName() + ": failed to convert/allocate email.";
        return QString();
    }
    CFStringRef hash = getServerHash(text);
    CFRelease(text);
    const QString result = qStringFromCFString(hash, true);
    if (result.isEmpty())
        qCWarning(lcNetwork).noquote() << context.kindName()
                                              + ": invalid userHash for request, or could not be allocated.";
    return result;
}

}

ZemvoUserExistsContext::ZemvoUserExistsContext(const QString &value, bool applyHash, int id)
    : ZemvoRequestContext(ZemvoRequestType::UserExists, id)
{
    qRegisterMetaType<ZemvoUserExistsContext *>("ZemvoUserExistsContext*");
    qRegisterMetaType<ZemvoUserExistsContext::UserState>("ZemvoUserExistsContext::UserState");
    email = applyHash ? serverHashOf(value, *this) : value;
}

ZemvoHttpRequest *ZemvoUserExistsContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::userExistsURL());
}

void ZemvoUserExistsContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoUserExistsContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoUserExistsContext::fillRequestJson(QJsonObject &json)
{
    ZemvoUserStateReply::fillEmail(json, email);
    return true;
}

bool ZemvoUserExistsContext::processResponseJson(QJsonObject &json)
{
    int state = userState;
    const ZemvoUserStateReply::Outcome outcome = ZemvoUserStateReply::read(*this, json, state, companyId);
    if (outcome == ZemvoUserStateReply::OutOfRange)
        return false;
    userState = UserState(state);
    isUserInvited = json.value(QStringLiteral("isUserInvited")).toBool(false);
    return outcome == ZemvoUserStateReply::Accepted;
}
