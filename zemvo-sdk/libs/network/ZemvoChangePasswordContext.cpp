#include "ZemvoChangePasswordContext.h"

#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoCoreAccount.h>

#include <openssl/crypto.h>

namespace {

void wipe(QString &text)
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

}

ZemvoChangePasswordContext::ZemvoChangePasswordContext(const QString &oldPw, const QString &newPw,
                                                       const QByteArray &extraData, const QByteArray &checkData,
                                                       int id)
    : ZemvoRequestContext(ZemvoRequestType::ChangePassword, id), oldPassword(oldPw), newPassword(newPw),
      registrationExtraData(extraData), registrationData(checkData)
{
    qRegisterMetaType<ZemvoChangePasswordContext *>("ZemvoChangePasswordContext*");
}

// The passwords are wiped with the context.
ZemvoChangePasswordContext::~ZemvoChangePasswordContext()
{
    oldPassword.detach();
    newPassword.detach();
    wipe(oldPassword);
    wipe(newPassword);
}

ZemvoHttpRequest *ZemvoChangePasswordContext::makeRequest()
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (!session || !requireActiveSession())
        return nullptr;
    const QString text =
        session->getPasswordChangeString(oldPassword, newPassword, registrationExtraData, registrationData);
    if (text.isEmpty()) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Could not create change password string.";
        return nullptr;
    }
    return makeSessionTextRequest(ZemvoAppContext::doChangePwURL(), text);
}

void ZemvoChangePasswordContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(
        [](const QByteArray &reply, qint32 &s) {
            CFDataRef bytes = cfDataFromByteArray(reply);
            int32_t out = 0;
            const int code = zemvoProcessResultZeroType(getActiveSession(), bytes, &out);
            if (bytes)
                CFRelease(bytes);
            s = out;
            return code;
        },
        status);
    if (apiStatus != 0) {
        qCWarning(lcNetwork).noquote() << kindName() + ": Change password failed with status "
                                              + QString::number(apiStatus);
        resultText = apiStatus == 13 ? tr("Invalid password") : statusText();
    }
    emit signalRequestCompleted(this);
}

bool ZemvoChangePasswordContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
