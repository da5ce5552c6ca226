#include "ZemvoUserNewContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoUserStateReply.h"

ZemvoUserNewContext::ZemvoUserNewContext(const QString &address, int id)
    : ZemvoRequestContext(ZemvoRequestType::UserNew, id), email(address)
{
    qRegisterMetaType<ZemvoUserNewContext *>("ZemvoUserNewContext*");
    qRegisterMetaType<ZemvoUserNewContext::UserState>("ZemvoUserNewContext::UserState");
}

ZemvoHttpRequest *ZemvoUserNewContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::newFreeUserURL());
}

void ZemvoUserNewContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoUserNewContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoUserNewContext::fillRequestJson(QJsonObject &json)
{
    ZemvoUserStateReply::fillEmail(json, email);
    return true;
}

// The transaction id may come as a number or as its decimal text.
bool ZemvoUserNewContext::processResponseJson(QJsonObject &json)
{
    int state = userState;
    const ZemvoUserStateReply::Outcome outcome = ZemvoUserStateReply::read(*this, json, state, companyId);
    if (outcome == ZemvoUserStateReply::OutOfRange)
        return false;
    userState = UserState(state);
    const QJsonValue id = json.value(QStringLiteral("transactionId"));
    bool ok = false;
    const quint64 fromText = id.toString().toULongLong(&ok);
    transactionId = id.isString() ? (ok ? fromText : 0) : (id.toDouble() >= 1 ? quint64(id.toDouble()) : 0);
    return outcome == ZemvoUserStateReply::Accepted;
}
