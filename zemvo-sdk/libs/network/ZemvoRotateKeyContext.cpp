#include "ZemvoRotateKeyContext.h"

#include "ZemvoAccount.h"
#include "ZemvoAccountCalls.h"
#include "ZemvoAppContext.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoSession.h"
#include "ZemvoStatusStrings.h"

using ZemvoCore::ZemvoAccountCalls;

ZemvoRotateKeyContext::ZemvoRotateKeyContext(int count, bool withFallback, int id)
    : ZemvoRequestContext(ZemvoRequestType::RotateKey, id), keyCount(count), fallback(withFallback)
{
    qRegisterMetaType<ZemvoRotateKeyContext *>("ZemvoRotateKeyContext*");
}

bool ZemvoRotateKeyContext::checkPreconditions()
{
    if (keyCount > 0)
        return true;
    qCWarning(lcNetwork).noquote() << kindName() + ": ZERO keys to upload.";
    result = -1;
    resultText = QStringLiteral("ZERO keys to upload");
    return false;
}

// The new pairs and the account's highest key id are stored before the
// upload, so a lost answer never reuses an identifier.
ZemvoHttpRequest *ZemvoRotateKeyContext::makeRequest()
{
    if (!requireActiveSession())
        return nullptr;
    const qint64 now = ZemvoCore::ZemvoKeyPair::applicationTime();
    qint32 status = 0;
    std::unique_ptr<ZemvoCore::KeygenResult> keys =
        ZemvoAccountCalls::generateEcKeys(keyCount, fallback, int(now), status);
    if (status != 1 || !keys) {
        result = status;
        resultText = ZemvoStatusStrings::stringForStatus(status);
        qCWarning(lcNetwork).noquote() << kindName() + ": Failed to create request Error = " + resultText;
        return nullptr;
    }
    for (const auto &pair : keys->keyPairs)
        pair->Save();
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    if (session && session->account()) {
        session->account()->lastAPID = keys->lastKeyId;
        session->account()->setModified(true);
        session->account()->Save();
    }
    return makeSessionTextRequest(ZemvoAppContext::rotateKeyURL(), keys->uploadText);
}

// The previous fallback pair stays usable until the server confirmed the
// new one; a refused or unreadable upload keeps it and reports the failure.
void ZemvoRotateKeyContext::processResponse()
{
    qint32 status = 1;
    apiStatus = readCoreAnswer(&ZemvoAccountCalls::keyUploadResult, status);
    result = status;
    if (apiStatus != 0 || result != 1) {
        resultText = apiStatus != 0 ? statusText() : ZemvoStatusStrings::stringForStatus(result);
        qCWarning(lcNetwork).noquote() << kindName() + ": Upload failed: " + statusText() + " "
                                              + QString::number(result);
    } else if (fallback) {
        if (auto factory = ZemvoCore::ZemvoKeyPairFactory::instance())
            factory->expireHeldFallbackKey();
    }
    emit signalRequestCompleted(this);
}

bool ZemvoRotateKeyContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}
