#include "ZemvoEmailVerifiedContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

#include <QJsonDocument>

ZemvoEmailVerifiedContext::ZemvoEmailVerifiedContext(const QString &transaction, const QString &address, int id)
    : ZemvoRequestContext(ZemvoRequestType::IsEmailVerified, id), transactionId(transaction), username(address)
{
    qRegisterMetaType<ZemvoEmailVerifiedContext *>("ZemvoEmailVerifiedContext*");
}

ZemvoHttpRequest *ZemvoEmailVerifiedContext::makeRequest()
{
    return makeRegistrationMultipartRequest(ZemvoAppContext::isEmailVerifiedURL());
}

void ZemvoEmailVerifiedContext::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoEmailVerifiedContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoEmailVerifiedContext::fillRequestJson(QJsonObject &json)
{
    json.insert(QStringLiteral("transactionId"), transactionId);
    json.insert(QStringLiteral("username"), username);
    return true;
}

// The invitation code is a secret of the sign-up: the log shows the answer
// without it.
bool ZemvoEmailVerifiedContext::processResponseJson(QJsonObject &json)
{
    QJsonObject shown = json;
    if (shown.contains(QStringLiteral("inviteCode")))
        shown.insert(QStringLiteral("inviteCode"), QStringLiteral("(redacted)"));
    qCInfo(lcNetwork).noquote() << "JSON Email Verify: "
                                       + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    success = json.value(QStringLiteral("success")).toVariant().toInt() != 0;
    inviteCode = json.value(QStringLiteral("inviteCode")).toString();
    return true;
}
