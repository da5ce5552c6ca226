#include "ZemvoGetQRCode.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

ZemvoGetQRCode::ZemvoGetQRCode(int id) : ZemvoRequestContext(ZemvoRequestType::GetQrCode, id)
{
    qRegisterMetaType<ZemvoGetQRCode *>("ZemvoGetQRCode*");
}

ZemvoHttpRequest *ZemvoGetQRCode::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    int32_t status = 0;
    const QString text = qStringFromCFString(activeSessionDefaultServerHeaderString(getActiveSession(), &status), true);
    if (status != 1) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Can't generate check secure string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::getQRCodeURL(), text);
}

void ZemvoGetQRCode::processResponse()
{
    processEncryptedReply();
    emit signalRequestCompleted(this);
}

bool ZemvoGetQRCode::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

bool ZemvoGetQRCode::processResponseJson(QJsonObject &json)
{
    url = json.value(QStringLiteral("url")).toString();
    secret = json.value(QStringLiteral("secret")).toString();
    if (url.isEmpty())
        qCWarning(lcNetwork).noquote() << kindName() + ": Request Warning. QR code URL is empty.";
    if (secret.isEmpty())
        qCWarning(lcNetwork).noquote() << kindName() + ": Request Warning. QR code secret is empty.";
    return !url.isEmpty() || !secret.isEmpty();
}
