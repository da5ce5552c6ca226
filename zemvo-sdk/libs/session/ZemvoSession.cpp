#include "ZemvoSession.h"

#include "ZemvoAccount.h"
#include "ZemvoAppClock.h"
#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoKeyCache.h"
#include "ZemvoKeyPair.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoLoginServices.h"
#include "ZemvoSessionLog.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoValueBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

namespace ZemvoCore {

namespace {

std::mutex g_activeMutex;
ZemvoSession::Ptr g_active; // guarded by g_activeMutex
std::atomic<bool> g_loggingOut{false};
std::atomic<int> g_closeWaitMilliseconds{ZemvoCore::ZemvoSession::defaultCloseWaitMilliseconds};
std::mutex g_servicesMutex;
QStringList g_runningServices; // guarded by g_servicesMutex

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void releaseAll(std::initializer_list<CFTypeRef> objects)
{
    for (CFTypeRef o : objects) {
        if (o)
            CFRelease(o);
    }
}

CFStringRef optionalString(const QString &text)
{
    return text.isEmpty() ? nullptr : cfStringFromQString(text);
}

} // namespace

ZemvoSession::ZemvoSession() = default;

ZemvoSession::~ZemvoSession()
{
    // The last holder may be a worker thread; the clock belongs to the
    // thread that made it and is deleted there.
    if (m_appClock && QThread::currentThread() != m_appClock->thread())
        m_appClock->deleteLater();
    else
        delete m_appClock;
    if (m_account)
        ZemvoDBObject::deferredDelete(m_account);
}

ZemvoSession::Ptr ZemvoSession::createDefault()
{
    Ptr session(new ZemvoSession);
    session->m_account = new ZemvoAccount();
    std::lock_guard<std::mutex> lock(g_activeMutex);
    g_active = session;
    return session;
}

ZemvoSession::Ptr ZemvoSession::login(ZemvoAccount *account, const QString &password,
                                      const QString &deviceIdentifier, qint32 clientVersion)
{
    Ptr session(new ZemvoSession);
    if (activeSession()) {
        // A second login must not pass for a working session: it holds no
        // account and reports that a session is already active.
        qCWarning(lcSession, "ZemvoSession: a session is already active; this login is refused");
        session->setStatus(ZEMVO_STATUS_SESSION_EXISTS);
        if (account)
            ZemvoDBObject::deferredDelete(account);
        return session;
    }
    session->loginWith(account, password, deviceIdentifier, clientVersion);
    if (session->hasError()) {
        qCWarning(lcSession) << "login failed with status " << session->status();
        return session;
    }
    {
        std::lock_guard<std::mutex> lock(g_activeMutex);
        g_active = session;
    }
    ZemvoLoginServices &services = ZemvoLoginServices::current();
    session->m_contactMan.reset(services.createContactMan());
    session->m_keyUpdateMan.reset(services.createKeyUpdateMan());
    g_loggingOut.store(false);
    qCInfo(lcSession) << "ZemvoSession::ZemvoSession: activeSession=" << static_cast<const void *>(session.get());
    return session;
}

void ZemvoSession::loginWith(ZemvoAccount *account, const QString &password, const QString &deviceIdentifier,
                             qint32 clientVersion)
{
    m_account = account;
    const QByteArray deviceSalt = readWhole(getDataFilePath(QStringLiteral("ds.zmv")));
    QByteArray keyBytes = password.isEmpty() ? ZemvoKeyCache::readCachedKeys()
                                             : ZemvoDBAdapter::readDBKeyFileBytes(password, deviceIdentifier, 0);
    qint32 status = initCoreSession(password, QString(), keyBytes, deviceIdentifier, deviceSalt, clientVersion);
    if (status == ZEMVO_STATUS_WRONG_PASSWORD) {
        // The key file may be in its second form; when it does not decode
        // with this password either, the password is simply wrong.
        keyBytes = ZemvoDBAdapter::readDBKeyFileBytes(password, deviceIdentifier, 1);
        if (!keyBytes.isEmpty())
            status = initCoreSession(password, QString(), keyBytes, deviceIdentifier, deviceSalt, clientVersion);
    }
    ZemvoAppContext::wipeBytes(keyBytes);
    setStatus(status);
}

qint32 ZemvoSession::initCoreSession(const QString &password, const QString &databaseKey,
                                     const QByteArray &keyBytes, const QString &deviceIdentifier,
                                     const QByteArray &deviceSalt, qint32 clientVersion)
{
    if (!m_account || deviceIdentifier.isEmpty() || (password.isEmpty() && keyBytes.isEmpty()))
        return ZEMVO_STATUS_UNKNOWN;
    const int highest = ZemvoKeyPair::maxKeyPairIdentifier();
    if (m_account->lastAPID < highest) {
        m_account->lastAPID = highest;
        m_account->setModified(true);
        m_account->Save();
    }
    ZemvoSavedCtx *saved = nullptr;
    CFDataRef v[] = {cfDataFromByteArray(m_account->userName), cfDataFromByteArray(m_account->appID),
                     cfDataFromByteArray(m_account->refreshKey), cfDataFromByteArray(m_account->ePrivateKey),
                     cfDataFromByteArray(m_account->userSigningKey), cfDataFromByteArray(m_account->verifyInfo)};
    CFNumberRef lastAPID = numberFromLong(long(m_account->lastAPID));
    initSavedCtxDisk(&saved, v[0], v[1], v[2], v[3], v[4], lastAPID, v[5], nullptr);
    CFNumberRef version = numberFromLong(clientVersion);
    CFStringRef id = cfStringFromQString(deviceIdentifier);
    CFDataRef salt = cfDataFromByteArray(deviceSalt);
    CFDataRef keys = cfDataFromByteArray(keyBytes);
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    ZemvoSessionRef handle = nullptr;
    if (!password.isEmpty()) {
        CFStringRef pass = cfStringFromQString(password);
        CFStringRef dbKey = optionalString(databaseKey);
        handle = initSessionWithSavedCtxGenNewContext(saved, version, id, salt, pass, dbKey, keys, &status);
        releaseAll({pass, dbKey});
    } else {
        handle = initSessionWithStorageKeys(saved, version, id, salt, keys, &status);
    }
    freeSavedCtx(&saved);
    releaseAll({lastAPID, version, id, salt, keys, v[0], v[1], v[2], v[3], v[4], v[5]});
    if (handle && !zemvoIsError(status)) {
        setActiveSession(handle);
        m_handle = handle;
        sealStoredRefreshKey();
        m_account->openSealedColumns();
    } else if (handle) {
        logoutActiveSession(handle);
    }
    return status;
}

void ZemvoSession::sealStoredRefreshKey()
{
    // A refresh key stored before its column was sealed is sealed now.
    const ZemvoSealSite site = ZemvoSealSite::account(ZemvoDBNames::Account::refreshKey);
    int status = ZEMVO_STATUS_UNKNOWN;
    if (m_account->refreshKey.isEmpty())
        return;
    ZemvoSessionSeal::openBytes(site, m_account->refreshKey, &status);
    if (status == ZEMVO_STATUS_SUCCESS)
        return;
    const QByteArray sealed = ZemvoSessionSeal::sealBytes(site, m_account->refreshKey);
    if (sealed.isEmpty())
        return;
    m_account->refreshKey = sealed;
    m_account->setModified(true);
    m_account->Save();
}

ZemvoSession::Ptr ZemvoSession::activeSession()
{
    std::lock_guard<std::mutex> lock(g_activeMutex);
    return g_active;
}

bool ZemvoSession::isLoggingOut()
{
    return g_loggingOut.load();
}

bool ZemvoSession::closeSession(bool immediate)
{
    g_loggingOut.store(true);
    // Services get a bounded time to leave; one that never does must not
    // keep the sign-out (and the user's keys) waiting for ever.
    QElapsedTimer waited;
    waited.start();
    while (!immediate && !runningServices().isEmpty()) {
        if (waited.elapsed() >= g_closeWaitMilliseconds.load()) {
            qCCritical(lcSession).noquote() << "ZemvoSession::closeSession(): services still running after "
                                                   + QString::number(waited.elapsed()) + " ms, closing anyway: "
                                                   + runningServices().join(QStringLiteral(", "));
            break;
        }
        QThread::yieldCurrentThread();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Ptr session;
    {
        std::lock_guard<std::mutex> lock(g_activeMutex);
        session.swap(g_active);
    }
    if (!session)
        return false;
    // Updates that never started go now; the queue itself goes with the
    // session object.
    if (session->m_keyUpdateMan)
        ZemvoLoginServices::current().clearKeyUpdates(session->m_keyUpdateMan.get());
    ZemvoKeyPairFactory::destroyInstance();
    if (session->m_appClock && session->m_appClock->worker())
        QMetaObject::invokeMethod(session->m_appClock->worker(), "stoptimer", Qt::QueuedConnection);
    // The conversations and users of this login go with it; conversations
    // first, since they point at users.
    ZemvoConvo::releaseAllConvos();
    releaseCachedUsersAndDevices();
    qCInfo(lcSession, "ZemvoSession::closeSession(): Closing session");
    // Workers that still hold the session keep the object alive; their core
    // calls report that no session exists from here on.
    setActiveSession(nullptr);
    session.reset();
    g_loggingOut.store(false);
    return true;
}

void ZemvoSession::setCloseWaitMilliseconds(int milliseconds)
{
    g_closeWaitMilliseconds.store(milliseconds);
}

void ZemvoSession::addRunningService(const QString &name)
{
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    if (!g_runningServices.contains(name))
        g_runningServices.append(name);
}

void ZemvoSession::removeRunningService(const QString &name)
{
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    g_runningServices.removeOne(name);
}

QStringList ZemvoSession::runningServices()
{
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    return g_runningServices;
}

} // namespace ZemvoCore
