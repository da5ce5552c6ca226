// Values the session keeps or asks the core library for.
#include "ZemvoSession.h"

#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoKeyCache.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoValueBridge.h"


namespace ZemvoCore {

namespace {

// Gives null for a null handle and drops the core's status, so the methods below test the pointer
// and fall back to an empty value or do nothing.
ZemvoContextRef contextOf(ZemvoSessionRef handle)
{
    int32_t status = 0;
    return handle ? activeSessionGetActiveContext(handle, &status) : nullptr;
}

} // namespace

QString ZemvoSession::getActiveSessionAppID(qint32 *status)
{
    // What the caller sees if the core writes no status. The pointer itself may be null, as it is
    // when appID() calls.
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    const QString id = qStringFromCFString(activeSessionGetAppID(m_handle, &s), false);
    if (status)
        *status = s;
    return id;
}

QString ZemvoSession::getActiveSessionUsername(qint32 *status)
{
    int32_t s = ZEMVO_STATUS_NO_SESSION;
    const QString name = qStringFromCFString(activeSessionGetUsername(m_handle, &s), false);
    if (status)
        *status = s;
    return name;
}

// Returns the cached id, asking the core on first use. The mutex is not held during the core call,
// so two threads may both ask; each then stores its answer. An empty answer does not count as
// cached, so the next call asks again.
QString ZemvoSession::appID()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_appID.isEmpty())
            return m_appID;
    }
    const QString id = getActiveSessionAppID(nullptr);
    // The first lock ended with the inner block, so the write and the copy made for the return
    // need their own.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_appID = id;
    return m_appID;
}

// Cached in the same way as appID(): the lock is dropped for the core call, and an empty name is
// asked for again.
QString ZemvoSession::userName()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_userName.isEmpty())
            return m_userName;
    }
    const QString name = getActiveSessionUsername(nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userName = name;
    return m_userName;
}

QString ZemvoSession::getActiveSessionCorrelationID() const
{
    ZemvoContextRef context = contextOf(m_handle);
    return context ? qStringFromCFString(zemvoContextGetCorrelationID(context), true) : QString();
}

void ZemvoSession::setActiveSessionCorrelationID(const QString &id)
{
    ZemvoContextRef context = contextOf(m_handle);
    // Without an active context the id is silently discarded; it is not kept for a later one.
    if (!context)
        return;
    CFStringRef text = cfStringFromQString(id);
    zemvoContextSetCorrelationID(context, text);
    if (text)
        CFRelease(text);
}

QByteArray ZemvoSession::getActiveSessionSigningKey() const
{
    ZemvoContextRef context = contextOf(m_handle);
    return context ? byteArrayFromCFData(zemvoContextGetUserSigningKey(context), true) : QByteArray();
}

// The account row's network id wins over the one set on the session. The fallback goes through
// networkId(), which locks m_mutex, so this must not be called with that non-recursive mutex held.
QString ZemvoSession::accountOrSessionValue() const
{
    if (m_account && !m_account->networkId.isEmpty())
        return m_account->networkId;
    return networkId();
}

QString ZemvoSession::authToken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned by value, so the copy is made while the lock is held; a reference would let callers
    // read the member unprotected.
    return m_authToken;
}

void ZemvoSession::setAuthToken(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_authToken = token;
}

QString ZemvoSession::networkId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_networkId;
}

void ZemvoSession::setNetworkId(const QString &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_networkId = id;
}

// Opens a sealed account number once and keeps it in the atomic member. 0 there means not loaded
// yet, so a stored 0 is opened again on each call. A failure returns -1 and is not cached, so the
// next call tries again. The session's status changes only when a value is opened, not on a cached
// read.
qint32 ZemvoSession::lazyNumber(std::atomic<qint32> &member, const QString &column, const QByteArray &sealed,
                                qint32 fallback)
{
    const qint32 known = member.load();
    if (known != 0)
        return known;
    int status = ZEMVO_STATUS_UNKNOWN;
    // The column is part of the seal site, so it must be the one the number was sealed under;
    // setSessionTimeout uses the same site for its column.
    const qint32 value = ZemvoSessionSeal::openNumber(ZemvoSealSite::account(column), sealed, fallback, &status);
    setStatus(status);
    if (zemvoIsError(status))
        return -1;
    member.store(value);
    return value;
}

qint32 ZemvoSession::sessionTimeout()
{
    return lazyNumber(m_sessionTimeout, ZemvoDBNames::Account::sessionTimeout,
                      m_account ? m_account->sessionTimeout : QByteArray(), 3600);
}

qint32 ZemvoSession::defaultTTL()
{
    return lazyNumber(m_defaultTTL, ZemvoDBNames::Account::defaultTTL, m_account ? m_account->defaultTTL : QByteArray(),
                      86400);
}

// Seals the new timeout, stores it in the account row and then in the cached member. If sealing
// fails or there is no account, the row, the cached number and the key files stay as they are.
void ZemvoSession::setSessionTimeout(qint32 seconds, qint32 *status)
{
    const qint32 current = sessionTimeout();
    // Decided before anything is stored, since the old value is gone afterwards. True only for a
    // change from cachedKeysTimeout to another value, and not while the session reports an error.
    const bool leavingCache = !hasError() && current == cachedKeysTimeout && seconds != cachedKeysTimeout;
    int sealStatus = ZEMVO_STATUS_UNKNOWN;
    const QByteArray sealed =
        ZemvoSessionSeal::sealNumber(ZemvoSealSite::account(ZemvoDBNames::Account::sessionTimeout), seconds, &sealStatus);
    setStatus(sealStatus);
    if (!zemvoIsError(sealStatus) && m_account) {
        m_account->sessionTimeout = sealed;
        m_account->setModified(true);
        m_account->Save();
        // Updated after the row, so that lazyNumber returns the new value without opening the seal
        // again.
        m_sessionTimeout.store(seconds);
        if (leavingCache)
            ZemvoKeyCache::removeCachedKeyFiles();
    }
    if (status)
        *status = this->status();
}

// Checks the password by running the core's unlock on the current session handle, with the key
// file read afresh from storage. The core's status is returned as it is and not recorded in the
// session.
qint32 ZemvoSession::verifyPasswordWithActiveSession(const QString &password)
{
    CFStringRef pass = cfStringFromQString(password);
    CFDataRef keyFile = cfDataFromByteArray(ZemvoDBAdapter::readDBKeyFileRaw());
    const qint32 status = unlockSessionWithPassword(m_handle, pass, keyFile);
    if (pass)
        CFRelease(pass);
    if (keyFile)
        CFRelease(keyFile);
    return status;
}

} // namespace ZemvoCore
