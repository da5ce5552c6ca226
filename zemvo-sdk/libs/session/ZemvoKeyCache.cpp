#include "ZemvoKeyCache.h"

#include "ZemvoAppContext.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoSession.h"
#include "ZemvoValueBridge.h"

#include <QFile>
#include <QtDebug>

namespace ZemvoCore {

namespace {

const QString kKeyCacheC = QStringLiteral("skc.zmv");
const QString kKeyCacheD = QStringLiteral("skd.zmv");
const QString kDbKeyCacheC = QStringLiteral("dkc.zmv");
const QString kDbKeyCacheD = QStringLiteral("dkd.zmv");

struct CacheHalves
{
    QByteArray first, second;
};

// Takes the record's halves and frees it.
CacheHalves takeCache(ZemvoPasswordCache *cache)
{
    CacheHalves halves;
    if (cache) {
        halves.first = byteArrayFromCFData(cache->first, false);
        halves.second = byteArrayFromCFData(cache->second, false);
    }
    freePasswordCache(&cache);
    return halves;
}

void removeFile(const QString &name)
{
    const QString path = getDataFilePath(name);
    if (QFile::exists(path) && !ZemvoAppContext::deleteFile(path))
        QFile::remove(path);
}

zemvo::SecretString keyTextOf(const QByteArray &cachedKeys)
{
    CFDataRef data = cfDataFromByteArray(cachedKeys);
    int32_t status = 0;
    zemvo::SecretString key = secretStringFromCFString(zemvoDataBaseCachedKeysToDBKey(data, &status), true);
    if (data)
        CFRelease(data);
    return key;
}

QByteArray openKeyCache(const QByteArray &c, const QByteArray &d)
{
    CFDataRef cData = cfDataFromByteArray(c), dData = cfDataFromByteArray(d);
    CFStringRef id = cfStringFromQString(ZemvoAppContext::getDeviceIdentifier());
    int32_t status = 0;
    const QByteArray keys = byteArrayFromCFData(activeSessionGetCachedKeysWithCache(nullptr, cData, dData, id, &status), true);
    for (CFTypeRef o : {CFTypeRef(cData), CFTypeRef(dData), CFTypeRef(id)}) {
        if (o)
            CFRelease(o);
    }
    return keys;
}

} // namespace

// Private from its first byte: the mode is the open's, not a later chmod's.
bool ZemvoKeyCache::writeFile(const QString &name, const QByteArray &bytes)
{
    return ZemvoPrivateFiles::writePrivateFile(getDataFilePath(name), bytes);
}

bool ZemvoKeyCache::readFile(const QString &name, QByteArray *bytes)
{
    QFile file(getDataFilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

zemvo::SecretString ZemvoKeyCache::createCachedKeys(ZemvoSession &session)
{
    ZemvoDeviceSecret::ensureInstalled();
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    ZemvoPasswordCache *record = activeSessionCreateCachedKeys(session.handle(), &status);
    session.setStatus(status);
    CacheHalves cache = takeCache(record);
    if (zemvoIsError(status))
        return {};
    const bool wroteC = writeFile(kKeyCacheC, cache.second);
    const bool wroteD = writeFile(kKeyCacheD, cache.first);
    if (!wroteC || !wroteD)
        return {};
    qint32 ignored = 0;
    session.setSessionTimeout(ZemvoSession::cachedKeysTimeout, &ignored);
    QByteArray keys = openKeyCache(cache.second, cache.first);
    zemvo::SecretString keyText = keys.isEmpty() ? zemvo::SecretString() : keyTextOf(keys);
    ZemvoAppContext::wipeBytes(keys);
    return keyText;
}

bool ZemvoKeyCache::createPasswordCache(const QString &databaseKey, const QString &password)
{
    ZemvoDeviceSecret::ensureInstalled();
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    if (password.isEmpty() || !session)
        return false;
    CFStringRef key = cfStringFromQString(databaseKey);
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CacheHalves cache = takeCache(activeSessionCreatePasswordCache(session->handle(), key, &status));
    if (key)
        CFRelease(key);
    if (zemvoIsError(status))
        return false;
    const bool wroteC = writeFile(kDbKeyCacheC, cache.second);
    const bool wroteD = writeFile(kDbKeyCacheD, cache.first);
    return wroteC && wroteD;
}

QByteArray ZemvoKeyCache::readCachedKeys()
{
    ZemvoDeviceSecret::ensureInstalled();
    QByteArray c, d;
    if (!readFile(kKeyCacheC, &c) || !readFile(kKeyCacheD, &d))
        return QByteArray();
    return openKeyCache(c, d);
}

zemvo::SecretString ZemvoKeyCache::databaseKeyFromCachedKeys()
{
    QByteArray keys = readCachedKeys();
    if (keys.isEmpty()) {
        QString cached = readCachedDatabaseKey();
        QByteArray utf8 = cached.toUtf8();
        zemvo::SecretString keyText(utf8.constData(), std::size_t(utf8.size()));
        cached.fill(QChar(0));
        ZemvoAppContext::wipeBytes(utf8);
        return keyText;
    }
    zemvo::SecretString keyText = keyTextOf(keys);
    ZemvoAppContext::wipeBytes(keys);
    return keyText;
}

QString ZemvoKeyCache::readCachedDatabaseKey()
{
    QByteArray c, d;
    if (!readFile(kDbKeyCacheC, &c) || !readFile(kDbKeyCacheD, &d))
        return QString();
    qint32 status = 0;
    return getPasswordWithCache(ZemvoAppContext::getDeviceIdentifier(), c, d, status);
}

QString ZemvoKeyCache::getPasswordWithCache(const QString &deviceIdentifier, const QByteArray &cFile,
                                            const QByteArray &dFile, qint32 &status)
{
    ZemvoDeviceSecret::ensureInstalled();
    ZemvoSession::Ptr session = ZemvoSession::activeSession();
    CFDataRef cData = cfDataFromByteArray(cFile), dData = cfDataFromByteArray(dFile);
    CFStringRef id = cfStringFromQString(deviceIdentifier);
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    const QString text = qStringFromCFString(
        activeSessionGetPasswordWithCache(session ? session->handle() : getActiveSession(), cData, dData, id, &s),
        true);
    for (CFTypeRef o : {CFTypeRef(cData), CFTypeRef(dData), CFTypeRef(id)}) {
        if (o)
            CFRelease(o);
    }
    status = s;
    return text;
}

void ZemvoKeyCache::removeCachedKeyFiles()
{
    if (ZemvoSession::Ptr session = ZemvoSession::activeSession()) {
        const qint32 timeout = session->sessionTimeout();
        if (!session->hasError() && timeout == ZemvoSession::cachedKeysTimeout) {
            qint32 status = 0;
            session->setSessionTimeout(3600, &status);
        }
    }
    removeFile(kKeyCacheC);
    removeFile(kKeyCacheD);
}

void ZemvoKeyCache::removeCachedPasswordFiles()
{
    removeFile(kDbKeyCacheC);
    removeFile(kDbKeyCacheD);
}

} // namespace ZemvoCore
