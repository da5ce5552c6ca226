// The process-wide active session and the session's plain accessors.
#include "CoreKeyFile.h"
#include "CoreSession.h"

using namespace zcore;

namespace {

std::mutex activeMutex;
ZemvoSession *activeSession = nullptr;

}

extern "C" {

void setActiveSession(ZemvoSessionRef session)
{
    ZemvoSession *previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(activeMutex);
        previous = activeSession;
        activeSession = session;
    }
    if (previous && previous != session)
        endSession(previous);
}

ZemvoSessionRef getActiveSession(void)
{
    std::lock_guard<std::mutex> lock(activeMutex);
    return activeSession;
}

void logoutActiveSession(ZemvoSessionRef session)
{
    if (!session)
        return;
    {
        std::lock_guard<std::mutex> lock(activeMutex);
        if (activeSession == session)
            activeSession = nullptr;
    }
    endSession(session);
}

ZemvoContextRef activeSessionGetActiveContext(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    setStatus(status, guard ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_SESSION);
    return guard ? guard.get() : nullptr;
}

int32_t unlockSessionWithPassword(ZemvoSessionRef session, CFStringRef password, CFDataRef keyFile)
{
    SessionGuard guard(session);
    if (!guard)
        return ZEMVO_STATUS_NO_SESSION;
    SecretString pass = utf8Of(password);
    Owned<storage_keys, storage_keys_destroy> keys;
    int32_t status = storageKeysFromKeyFile(bytesOf(keyFile), bytesOf(pass), keys);
    if (status != ZEMVO_STATUS_SUCCESS)
        return status == ZEMVO_STATUS_VALIDATION ? status : ZEMVO_STATUS_WRONG_PASSWORD;
    return databaseKeyText(keys.get()) == databaseKeyText(guard->ctx->storage_keys) ? ZEMVO_STATUS_SUCCESS
                                                                                     : ZEMVO_STATUS_WRONG_PASSWORD;
}

CFStringRef activeSessionGetUsername(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    setStatus(status, guard ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_SESSION);
    return guard ? guard->keptUserName : nullptr;
}

CFStringRef activeSessionGetAppID(ZemvoSessionRef session, int32_t *status)
{
    SessionGuard guard(session);
    setStatus(status, guard ? ZEMVO_STATUS_SUCCESS : ZEMVO_STATUS_NO_SESSION);
    return guard ? guard->keptAppId : nullptr;
}

CFStringRef zemvoContextGetUserHash(ZemvoContextRef context)
{
    SessionGuard guard(context);
    return guard ? newString(guard->serverIdHash) : nullptr;
}

CFStringRef zemvoContextGetAppID(ZemvoContextRef context)
{
    SessionGuard guard(context);
    return guard ? newString(guard->appId) : nullptr;
}

CFStringRef zemvoContextGetDevID(ZemvoContextRef context)
{
    SessionGuard guard(context);
    return guard ? newString(guard->devIdHex) : nullptr;
}

CFStringRef zemvoContextGetCorrelationID(ZemvoContextRef context)
{
    SessionGuard guard(context);
    if (!guard)
        return nullptr;
    std::lock_guard<std::mutex> lock(guard->mutex);
    return newString(guard->correlationId);
}

void zemvoContextSetCorrelationID(ZemvoContextRef context, CFStringRef correlationID)
{
    SessionGuard guard(context);
    if (!guard)
        return;
    SecretString text = utf8Of(correlationID);
    std::lock_guard<std::mutex> lock(guard->mutex);
    guard->correlationId.assign(text.data(), text.size());
}

CFDataRef zemvoContextGetUserSigningKey(ZemvoContextRef context)
{
    SessionGuard guard(context);
    if (!guard || !guard->ctx || !guard->ctx->id_chain || !guard->ctx->id_chain->root)
        return nullptr;
    return newData(guard->ctx->id_chain->root->sig_key->pub_data);
}

CFDataRef zemvoContextVerifyGetDataKeyFromInfo(ZemvoContextRef context)
{
    SessionGuard guard(context);
    return guard ? guard->keptVerifyKey : nullptr;
}

CFStringRef zemvoContextVerifyGetDataHashFromInfo(ZemvoContextRef context)
{
    SessionGuard guard(context);
    return guard ? guard->keptVerifyHash : nullptr;
}

}
