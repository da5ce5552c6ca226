/*
 * Sends one account-takeover action, chosen by mode, and reads back a bare status. fillRequestJson
 * identifies the sender from the active session or, without one, from the name and device id given
 * to the constructor. processResponse leaves the outcome in result, apiStatus and resultText
 * before it emits the completion signal, and processError emits the same signal.
 */
#include "ZemvoAccountTakeoverUpdateRequest.h"

#include "ZemvoAPICodeStrings.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {

constexpr int kRequestTimeoutMs = 15000;
constexpr int kPlatformId = 4;
constexpr int kLongestStatusReply = 2;

QString contextText(CFStringRef (*call)(ZemvoContextRef), ZemvoContextRef context)
{
    // Without a context the getter is not called and the text is empty.
    return context ? qStringFromCFString(call(context), true) : QString();
}

} // namespace

ZemvoAccountTakeoverUpdateRequest::ZemvoAccountTakeoverUpdateRequest(int mode_, const QString &userName_,
                                                                     const QString &deviceId_)
    : ZemvoRequestContext(ZemvoRequestType::AtoUpdate, 0)
    , mode(mode_)
    , userName(userName_)
    , deviceId(deviceId_)
{
    qRegisterMetaType<ZemvoAccountTakeoverUpdateRequest *>("ZemvoAccountTakeoverUpdateRequest*");
    timeoutMs = kRequestTimeoutMs;
}

bool ZemvoAccountTakeoverUpdateRequest::fillRequestJson(QJsonObject &json)
{
    // With an active session the userName and deviceId members are ignored; they count only when
    // nobody is signed in. A session without a self user makes the body fail.
    if (auto session = ZemvoCore::ZemvoSession::activeSession()) {
        ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
        if (!self)
            return false;
        json.insert(QStringLiteral("uname"), self->getServerIDHash());
        int32_t status = 0;
        ZemvoContextRef context = activeSessionGetActiveContext(session->handle(), &status);
        const QString app = contextText(&zemvoContextGetAppID, context);
        const QString device = contextText(&zemvoContextGetDevID, context);
        // An app or device id that comes back empty is left out of the body instead of being sent
        // as an empty string.
        if (!app.isEmpty())
            json.insert(QStringLiteral("appid"), app);
        if (!device.isEmpty())
            json.insert(QStringLiteral("devid1"), device);
    } else {
        json.insert(QStringLiteral("uname"), userName);
        json.insert(QStringLiteral("devid1"), deviceId);
    }
    json.insert(QStringLiteral("platform"), kPlatformId);
    json.insert(QStringLiteral("type"), QStringLiteral("Windows"));
    // The mode adds a single action key. A value outside the enum adds none, and the body still
    // goes out with the identity and platform fields.
    switch (mode) {
    case GenerateCode:
        json.insert(QStringLiteral("generate_code"), 1);
        break;
    case BlockAddDevice:
        json.insert(QStringLiteral("block_add_device"), 1);
        break;
    case VerifyByEmail:
        json.insert(QStringLiteral("verify_by_email"), 1);
        break;
    default:
        break;
    }
    return true;
}

ZemvoHttpRequest *ZemvoAccountTakeoverUpdateRequest::makeRequest()
{
    return makeRegistrationMultipartRequest(ZemvoAppContext::atoUpdateURL());
}

// The answer is a bare status of at most two bytes. Anything longer is not
// a status this request knows, so it is a failure, never a success.
bool ZemvoAccountTakeoverUpdateRequest::readStatus()
{
    // The length is tested before the bytes are read as a status. A reply of 3 bytes sets result
    // to -1 and leaves apiStatus untouched, while one of 2 bytes goes on to statusFromBareReply.
    if (data.size() > kLongestStatusReply) {
        result = -1;
        resultText = ZemvoStatusStrings::stringForStatus(ZEMVO_STATUS_VALIDATION);
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed, unexpected answer of " << data.size()
                                       << " bytes.";
        return false;
    }
    apiStatus = statusFromBareReply(data);
    if (apiStatus != 0) {
        resultText = ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
        qCWarning(lcNetwork).noquote() << kindName() + ": Request failed. API Status = " + resultText;
        return false;
    }
    return true;
}

void ZemvoAccountTakeoverUpdateRequest::processResponse()
{
    // The return value is not needed here: a failure is already recorded in the members, and the
    // signal goes out either way.
    readStatus();
    emit signalRequestCompleted(this);
}

bool ZemvoAccountTakeoverUpdateRequest::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
