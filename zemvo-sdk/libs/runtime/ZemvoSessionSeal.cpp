#include "ZemvoSessionSeal.h"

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

// One call of the core library on a made input: the input is released, the
// status reported, and a failed call yields an empty result.
template <typename Out, typename In, typename Call>
Out through(In input, int *status, Call call)
{
    int32_t s = 0;
    Out out = call(input, &s);
    release(input);
    put(status, s);
    return s == ZEMVO_STATUS_SUCCESS ? out : Out();
}

}

QByteArray ZemvoSessionSeal::sealBytes(const QByteArray &plain, int *status)
{
    return through<QByteArray>(cfDataFromByteArray(plain), status, [](CFDataRef in, int32_t *s) {
        return byteArrayFromCFData(activeSessionEncryptBytes(getActiveSession(), in, s), true);
    });
}

QByteArray ZemvoSessionSeal::openBytes(const QByteArray &sealed, int *status)
{
    return through<QByteArray>(cfDataFromByteArray(sealed), status, [](CFDataRef in, int32_t *s) {
        return byteArrayFromCFData(activeSessionDecryptBytes(getActiveSession(), in, s), true);
    });
}

QByteArray ZemvoSessionSeal::sealString(const QString &text, int *status)
{
    return through<QByteArray>(cfStringFromQString(text), status, [](CFStringRef in, int32_t *s) {
        return byteArrayFromCFData(activeSessionEncryptString(getActiveSession(), in, s), true);
    });
}

QString ZemvoSessionSeal::openString(const QByteArray &sealed, int *status)
{
    return through<QString>(cfDataFromByteArray(sealed), status, [](CFDataRef in, int32_t *s) {
        return qStringFromCFString(activeSessionDecryptString(getActiveSession(), in, s), true);
    });
}

qint32 ZemvoSessionSeal::openNumber(const QByteArray &sealed, qint32 fallback, int *status)
{
    CFDataRef in = cfDataFromByteArray(sealed);
    CFNumberRef defaultValue = cfNumberFromInt(fallback);
    int32_t s = 0;
    const qint32 out = intFromCFNumber(activeSessionDecryptNumber(getActiveSession(), in, defaultValue, &s), true);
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
