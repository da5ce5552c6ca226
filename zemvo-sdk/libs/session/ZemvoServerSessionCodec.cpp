#include "ZemvoServerSessionCodec.h"

#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {

// The context of the active core session, or null.
ZemvoContextRef activeContext()
{
    ZemvoSessionRef session = getActiveSession();
    if (!session)
        return nullptr;
    int32_t status = 0;
    ZemvoContextRef context = activeSessionGetActiveContext(session, &status);
    return zemvoIsError(status) ? nullptr : context;
}

} // namespace

QString ZemvoServerSessionCodec::encryptServerSessionString(const QString &text)
{
    ZemvoContextRef context = activeContext();
    if (!context) {
        m_status = NoSession;
        return QString();
    }
    if (text.isEmpty()) {
        m_status = EmptyInput;
        return QString();
    }
    CFDataRef in = cfDataFromByteArray(text.toUtf8());
    CFDataRef out = nullptr;
    const bool sealed = zemvoContextEncServerSessionBytes(context, in, &out) != 0;
    CFRelease(in);
    if (!sealed || !out) {
        if (out)
            CFRelease(out);
        m_status = LibraryFailed;
        return QString();
    }
    m_status = Success;
    const QString result = qStringFromCFString(CFGetBase64FromData(out), true);
    CFRelease(out);
    return result;
}

QString ZemvoServerSessionCodec::decryptServerSessionString(const QByteArray &data)
{
    ZemvoContextRef context = activeContext();
    if (!context) {
        m_status = NoSession;
        return QString();
    }
    if (data.isEmpty()) {
        m_status = EmptyInput;
        return QString();
    }
    // The library takes its input as Base64 text read back into bytes, so
    // the bytes it opens are exactly the ones received.
    CFStringRef text = cfStringFromQString(QString::fromLatin1(data.toBase64()));
    CFDataRef in = CFGetDataFromBase64(text);
    CFRelease(text);
    CFDataRef out = nullptr;
    const bool opened = in && zemvoContextDecServerSessionBytes(context, in, &out) != 0 && out;
    if (in)
        CFRelease(in);
    m_status = opened ? Success : LibraryFailed;
    return opened ? QString::fromUtf8(byteArrayFromCFData(out, true)) : QString();
}

QString ZemvoServerSessionCodec::appIdFromSession()
{
    ZemvoSessionRef session = getActiveSession();
    int32_t status = 0;
    CFStringRef kept = session ? activeSessionGetAppID(session, &status) : nullptr;
    return qStringFromCFString(kept, false);
}

QJsonObject ZemvoServerSessionCodec::activeSessionIdentityJson(bool serverForm)
{
    ZemvoContextRef context = activeContext();
    QJsonObject json;
    if (!context)
        return json;
    json.insert(serverForm ? QStringLiteral("zemvoHash") : QStringLiteral("uname"),
                qStringFromCFString(zemvoContextGetUserHash(context), true));
    json.insert(serverForm ? QStringLiteral("appID") : QStringLiteral("appid"),
                qStringFromCFString(zemvoContextGetAppID(context), true));
    json.insert(serverForm ? QStringLiteral("srvCommID") : QStringLiteral("devid"),
                qStringFromCFString(zemvoContextGetDevID(context), true));
    const QString correlation = qStringFromCFString(zemvoContextGetCorrelationID(context), true);
    if (!correlation.isEmpty())
        json.insert(QStringLiteral("ctr"), correlation);
    return json;
}

int ZemvoServerSessionCodec::apiResult() const
{
    if (m_status == Success)
        return 0;
    return m_status == LibraryFailed ? 9 : -2;
}
