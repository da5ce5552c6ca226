#include "ZemvoUserStateReply.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoRequestContext.h"

void ZemvoUserStateReply::fillEmail(QJsonObject &json, const QString &email)
{
    json.insert(QStringLiteral("email"), email);
}

ZemvoUserStateReply::Outcome ZemvoUserStateReply::read(const ZemvoRequestContext &context, const QJsonObject &json, int &userState,
                               QString &companyId)
{
    const int state = json.value(QStringLiteral("userState")).toInt(0);
    if (state < 0 || state > 2) {
        qCWarning(lcNetwork).noquote() << context.kindName()
                                              + ": Request Warning. Invalid User State in response, User State = "
                                              + QString::number(state);
        return OutOfRange;
    }
    userState = state;
    companyId = json.value(QStringLiteral("companyId")).toString();
    if (state == 2 && companyId.isEmpty()) {
        qCWarning(lcNetwork).noquote() << context.kindName()
                                              + ": Request Warning. No company-Id specified for SSO user.";
        return NoCompany;
    }
    return Accepted;
}
