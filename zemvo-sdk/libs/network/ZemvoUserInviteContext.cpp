#include "ZemvoUserInviteContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"

#include <QJsonDocument>

ZemvoUserInviteContext::ZemvoUserInviteContext(const QString &address, int id)
    : ZemvoRequestContext(ZemvoRequestType::UserInvite, id), email(address)
{
    qRegisterMetaType<ZemvoUserInviteContext *>("ZemvoUserInviteContext*");
    qCInfo(lcNetwork).noquote() << kindName() + ": Single Invite Initialized.";
}

ZemvoUserInviteContext::ZemvoUserInviteContext(const QStringList &addresses, int id)
    : ZemvoRequestContext(ZemvoRequestType::UserInvite, id), emails(addresses)
{
    qRegisterMetaType<ZemvoUserInviteContext *>("ZemvoUserInviteContext*");
    qCInfo(lcNetwork).noquote() << kindName() + ": Multiple Invite Initialized.";
}

ZemvoHttpRequest *ZemvoUserInviteContext::makeRequest()
{
    return makeSessionMultipartRequest(ZemvoAppContext::inviteFreeUserURL());
}

// A bare status fails; a single invitation's longer answer is not read; a
// multiple invitation's answer counts only when it parses as the list of
// results.
void ZemvoUserInviteContext::processResponse()
{
    if (data.size() <= 2 || !emails.isEmpty())
        processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoUserInviteContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoUserInviteContext::fillRequestJson(QJsonObject &json)
{
    if (emails.isEmpty()) {
        json.insert(QStringLiteral("email"), email);
        return true;
    }
    QJsonArray list;
    for (const QString &address : qAsConst(emails)) {
        qCInfo(lcNetwork).noquote() << kindName() + ": Adding invite to send, " + address;
        list.append(address);
    }
    json.insert(QStringLiteral("emailList"), list);
    return true;
}

// An object where the list of results belongs is not a result.
bool ZemvoUserInviteContext::processResponseJson(QJsonObject &)
{
    return false;
}

bool ZemvoUserInviteContext::processResponseArray(QJsonArray &array)
{
    qCInfo(lcNetwork).noquote() << kindName() + ": Invite Response = "
                                       + QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    for (const QJsonValue &value : qAsConst(array)) {
        const QJsonObject entry = value.toObject();
        results.append({entry.value(QStringLiteral("email")).toString(),
                         entry.value(QStringLiteral("success")).toBool(false),
                         entry.value(QStringLiteral("alreadyExists")).toBool(false)});
    }
    return true;
}
