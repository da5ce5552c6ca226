/*
 * Gives request contexts the active session's identity and seal, and seals registration data when
 * there is no session yet. Session calls go to a codec made for each call, whose status is copied
 * to m_serverApiStatus, so a caller must read it before the next call. Registration and bare
 * status replies are static, go straight to the core library and leave that status alone.
 */
#include "ZemvoServerAPI.h"

#include "ZemvoServerSessionCodec.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

// The session's seal belongs to the session library; this class only keeps
// the outcome where request contexts read it.
static_assert(int(ZemvoServerAPI::Success) == int(ZemvoServerSessionCodec::Success)
              && int(ZemvoServerAPI::CoreFailed) == int(ZemvoServerSessionCodec::LibraryFailed)
              && int(ZemvoServerAPI::EmptyInput) == int(ZemvoServerSessionCodec::EmptyInput)
              && int(ZemvoServerAPI::NoSession) == int(ZemvoServerSessionCodec::NoSession));

QJsonObject ZemvoServerAPI::activeSessionIdentityJson(bool serverForm)
{
    return ZemvoServerSessionCodec::activeSessionIdentityJson(serverForm);
}

QString ZemvoServerAPI::encryptServerSessionString(const QString &text)
{
    ZemvoServerSessionCodec codec;
    const QString sealed = codec.encryptServerSessionString(text);
    // Copied without translation; the static_assert above keeps the two sets of codes equal.
    m_serverApiStatus = codec.status();
    return sealed;
}

QString ZemvoServerAPI::decryptServerSessionString(const QByteArray &envelope)
{
    ZemvoServerSessionCodec codec;
    const QString text = codec.decryptServerSessionString(envelope);
    m_serverApiStatus = codec.status();
    // A reply that opens to nothing carries no answer a context could read.
    if (m_serverApiStatus == Success && text.isEmpty())
        m_serverApiStatus = CoreFailed;
    return text;
}

QString ZemvoServerAPI::activeSessionAppId()
{
    return ZemvoServerSessionCodec::appIdFromSession();
}

// On failure it returns false and leaves sealed as it was.
bool ZemvoServerAPI::encryptServerRegistration(const QString &json, RegistrationPayload &sealed)
{
    CFStringRef text = cfStringFromQString(json);
    ZemvoRegistrationPayload *result = text ? zemvoEncryptServerRegistration(text) : nullptr;
    if (text)
        CFRelease(text);
    if (!result)
        return false;
    sealed.payload = qStringFromCFString(result->payload, false);
    sealed.payloadId = qStringFromCFString(result->payloadId, false);
    sealed.requestJson = qStringFromCFString(result->requestJson, false);
    sealed.replyKey = qStringFromCFString(result->replyKey, false);
    // Freed only after all four texts have been copied into Qt strings.
    zemvoRegistrationPayloadFree(&result);
    return true;
}

QString ZemvoServerAPI::decryptServerRegistration(const QByteArray &reply, const QString &replyKey)
{
    CFDataRef bytes = cfDataFromByteArray(reply);
    CFStringRef key = cfStringFromQString(replyKey);
    // Both conversions must succeed before the library is called; otherwise the text is empty,
    // just as for a reply that does not open.
    const QString text = (bytes && key) ? qStringFromCFString(zemvoDecryptServerRegistration(bytes, key), true)
                                        : QString();
    if (bytes)
        CFRelease(bytes);
    if (key)
        CFRelease(key);
    return text;
}

// A reply holding the text "12" gives 12. The status goes to the caller only.
int ZemvoServerAPI::statusFromBareReply(const QByteArray &reply)
{
    CFDataRef bytes = cfDataFromByteArray(reply);
    CFStringRef text = stringFromResult(bytes);
    const int status = intFromCFNumber(zemvoStatusFromString(text), true);
    if (text)
        CFRelease(text);
    if (bytes)
        CFRelease(bytes);
    return status;
}
