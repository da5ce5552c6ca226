#include "ZemvoServerAPI.h"

#include <zemvocore/ZemvoCore.h>

namespace {

QString toQString(CFStringRef text)
{
    if (!text)
        return QString();
    const CFIndex length = CFStringGetLength(text);
    const CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
    QByteArray buffer(int(size), '\0');
    if (!CFStringGetCString(text, buffer.data(), size, kCFStringEncodingUTF8))
        return QString();
    return QString::fromUtf8(buffer.constData());
}

// Converts a new reference and releases it.
QString takeString(CFStringRef text)
{
    const QString result = toQString(text);
    if (text)
        CFRelease(text);
    return result;
}

CFDataRef toData(const QByteArray &bytes)
{
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
}

QByteArray fromData(CFDataRef data)
{
    if (!data)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), int(CFDataGetLength(data)));
}

// The active session's context, or null; the handle stays valid while the
// process-wide active session holds it.
ZemvoContextRef activeContext()
{
    ZemvoSessionRef session = getActiveSession();
    if (!session)
        return nullptr;
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(session, &status);
    return zemvoIsError(status) ? nullptr : context;
}

}

QJsonObject ZemvoServerAPI::activeSessionIdentityJson(bool serverForm)
{
    QJsonObject identity;
    ZemvoContextRef context = activeContext();
    if (!context)
        return identity;
    identity.insert(serverForm ? "zemvoHash" : "uname", takeString(zemvoContextGetUserHash(context)));
    identity.insert(serverForm ? "appID" : "appid", takeString(zemvoContextGetAppID(context)));
    identity.insert(serverForm ? "srvCommID" : "devid", takeString(zemvoContextGetDevID(context)));
    const QString correlation = takeString(zemvoContextGetCorrelationID(context));
    if (!correlation.isEmpty())
        identity.insert("ctr", correlation);
    return identity;
}

QString ZemvoServerAPI::encryptServerSessionString(const QString &text)
{
    ZemvoContextRef context = activeContext();
    if (!context) {
        m_serverApiStatus = NoSession;
        return QString();
    }
    if (text.isEmpty()) {
        m_serverApiStatus = EmptyInput;
        return QString();
    }
    CFDataRef plain = toData(text.toUtf8());
    CFDataRef sealed = nullptr;
    const bool ok = zemvoContextEncServerSessionBytes(context, plain, &sealed) != 0 && sealed;
    CFRelease(plain);
    QString result;
    if (ok) {
        CFStringRef base64 = CFGetBase64FromData(sealed);
        result = toQString(base64);
        if (base64)
            CFRelease(base64);
    }
    if (sealed)
        CFRelease(sealed);
    m_serverApiStatus = result.isEmpty() ? CoreFailed : Success;
    return result;
}

QString ZemvoServerAPI::decryptServerSessionString(const QByteArray &envelope)
{
    ZemvoContextRef context = activeContext();
    if (!context) {
        m_serverApiStatus = NoSession;
        return QString();
    }
    if (envelope.isEmpty()) {
        m_serverApiStatus = EmptyInput;
        return QString();
    }
    CFDataRef sealed = toData(envelope);
    CFDataRef plain = nullptr;
    const bool ok = zemvoContextDecServerSessionBytes(context, sealed, &plain) != 0 && plain;
    CFRelease(sealed);
    const QString text = ok ? QString::fromUtf8(fromData(plain)) : QString();
    if (plain)
        CFRelease(plain);
    m_serverApiStatus = ok && !text.isEmpty() ? Success : CoreFailed;
    return text;
}

QString ZemvoServerAPI::activeSessionAppId()
{
    ZemvoContextRef context = activeContext();
    return context ? takeString(zemvoContextGetAppID(context)) : QString();
}

int ZemvoServerAPI::statusFromBareReply(const QByteArray &reply)
{
    bool ok = false;
    const int status = reply.trimmed().toInt(&ok);
    return ok && reply.size() <= 2 ? status : -2;
}
