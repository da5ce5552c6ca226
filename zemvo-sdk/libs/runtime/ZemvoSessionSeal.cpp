#include "ZemvoSessionSeal.h"

#include "ZemvoSealSiteTexts.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {

void put(int *out, int value)
{
    if (out)
        *out = value;
}

void release(CFTypeRef value)
{
    if (value)
        CFRelease(value);
}

using Place = ZemvoSealSiteTexts<ZemvoSealPlace>;

QString localHash(CFStringRef (*hash)(ZemvoContextRef, CFStringRef), const QString &value)
{
    int32_t status = 0;
    ZemvoSessionRef session = getActiveSession();
    ZemvoContextRef context = session ? activeSessionGetActiveContext(session, &status) : nullptr;
    if (!context || value.isEmpty())
        return QString();
    CFStringRef text = cfStringFromQString(value);
    const QString result = qStringFromCFString(hash(context, text), true);
    release(text);
    return result;
}

// One call of the core library on a made input: the input is released, the
// status reported, and a failed call yields an empty result.
template <typename Out, typename In, typename Call>
Out through(const ZemvoSealSite &site, In input, int *status, Call call)
{
    const Place place(site);
    int32_t s = 0;
    Out out = call(place.get(), input, &s);
    release(input);
    put(status, s);
    return s == ZEMVO_STATUS_SUCCESS ? out : Out();
}

}

ZemvoSealSite ZemvoSealSite::account(const QString &column)
{
    return ZemvoSealSite{QStringLiteral("Zemvo_Account"), column, QStringLiteral(ZEMVO_SEAL_ACCOUNT_ROW)};
}

QByteArray ZemvoSessionSeal::sealBytes(const ZemvoSealSite &site, const QByteArray &plain, int *status)
{
    return through<QByteArray>(site, cfDataFromByteArray(plain), status,
                               [](const ZemvoSealPlace *p, CFDataRef in, int32_t *s) {
                                   return byteArrayFromCFData(activeSessionEncryptBytes(getActiveSession(), p, in, s),
                                                              true);
                               });
}

QByteArray ZemvoSessionSeal::openBytes(const ZemvoSealSite &site, const QByteArray &sealed, int *status)
{
    return through<QByteArray>(site, cfDataFromByteArray(sealed), status,
                               [](const ZemvoSealPlace *p, CFDataRef in, int32_t *s) {
                                   return byteArrayFromCFData(activeSessionDecryptBytes(getActiveSession(), p, in, s),
                                                              true);
                               });
}

QByteArray ZemvoSessionSeal::sealString(const ZemvoSealSite &site, const QString &text, int *status)
{
    return through<QByteArray>(site, cfStringFromQString(text), status,
                               [](const ZemvoSealPlace *p, CFStringRef in, int32_t *s) {
                                   return byteArrayFromCFData(activeSessionEncryptString(getActiveSession(), p, in, s),
                                                              true);
                               });
}

QString ZemvoSessionSeal::openString(const ZemvoSealSite &site, const QByteArray &sealed, int *status)
{
    return through<QString>(site, cfDataFromByteArray(sealed), status,
                            [](const ZemvoSealPlace *p, CFDataRef in, int32_t *s) {
                                return qStringFromCFString(activeSessionDecryptString(getActiveSession(), p, in, s),
                                                           true);
                            });
}

QByteArray ZemvoSessionSeal::sealNumber(const ZemvoSealSite &site, qint64 value, int *status)
{
    return through<QByteArray>(site, cfNumberFromLongLong(value), status,
                               [](const ZemvoSealPlace *p, CFNumberRef in, int32_t *s) {
                                   return byteArrayFromCFData(activeSessionEncryptNumber(getActiveSession(), p, in, s),
                                                              true);
                               });
}

qint32 ZemvoSessionSeal::openNumber(const ZemvoSealSite &site, const QByteArray &sealed, qint32 fallback,
                                    int *status)
{
    const Place place(site);
    CFDataRef in = cfDataFromByteArray(sealed);
    CFNumberRef defaultValue = cfNumberFromInt(fallback);
    int32_t s = 0;
    const qint32 out =
        intFromCFNumber(activeSessionDecryptNumber(getActiveSession(), place.get(), in, defaultValue, &s), true);
    release(in);
    release(defaultValue);
    put(status, s);
    return out;
}

QString ZemvoSessionSeal::secureAlias(const QString &userID, int *status)
{
    CFStringRef in = cfStringFromQString(userID);
    int32_t s = 0;
    QString out = qStringFromCFString(activeSessionGetSecureAlias(getActiveSession(), &s, in), true);
    release(in);
    put(status, s);
    return out;
}

QString ZemvoSessionSeal::localUserHash(const QString &serverIdHash)
{
    return localHash(&zemvoContextLocalUserHash, serverIdHash);
}

QString ZemvoSessionSeal::localAppHash(const QString &appId)
{
    return localHash(&zemvoContextLocalAppHash, appId);
}

QString ZemvoSessionSeal::updatedSecureAlias(const QString &newID, const QString &serverIDHash)
{
    CFStringRef id = cfStringFromQString(newID);
    CFStringRef hash = cfStringFromQString(serverIDHash);
    QString out = qStringFromCFString(activeSessionGetUpdatedSecureAlias(getActiveSession(), id, hash), true);
    release(id);
    release(hash);
    return out;
}

QString ZemvoSessionSeal::sessionAppID()
{
    int32_t s = 0;
    // Kept by the session: read, not released.
    return qStringFromCFString(activeSessionGetAppID(getActiveSession(), &s), false);
}

QString ZemvoSessionSeal::sessionUserName()
{
    int32_t s = 0;
    return qStringFromCFString(activeSessionGetUsername(getActiveSession(), &s), false);
}
