// Request payloads the session builds for the request contexts, and the
// readers of their sealed answers.
#include "ZemvoSession.h"

#include "BsonReader.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

namespace ZemvoCore {

namespace {

// A null handle is answered with null here and never reaches the core. The status is dropped, so
// callers go by the pointer alone and must test it before use.
ZemvoContextRef contextOf(ZemvoSessionRef handle)
{
    int32_t status = 0;
    return handle ? activeSessionGetActiveContext(handle, &status) : nullptr;
}

// Empty strings are left out of the arrays.
CFMutableArrayRef arrayOf(const QStringList &list)
{
    QStringList kept;
    for (const QString &s : list) {
        if (!s.isEmpty())
            kept << s;
    }
    return cfArrayFromStringList(kept);
}

// Common path of the request builders: runs the core call, records its status in the session and
// turns the text into a QString. An error status yields an empty string even if the core returned
// a text, so a caller that gets nothing back can look at the session's status for the reason.
template <class Call>
QString requestText(ZemvoSession &session, Call call)
{
    // A call that writes no status is recorded as unknown, not as whatever the session held
    // before.
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    CFStringRef text = call(&status);
    session.setStatus(status);
    // Converted before the status is tested, so a text returned along with an error still passes
    // through the converter and is not just dropped.
    const QString result = qStringFromCFString(text, true);
    return zemvoIsError(status) ? QString() : result;
}

} // namespace

QString ZemvoSession::getNetworkInvitesString()
{
    return requestText(*this, [this](int32_t *s) { return activeSessionGetNetworkInvitesString(m_handle, s); });
}

QString ZemvoSession::getBotDirectoryString()
{
    return requestText(*this, [this](int32_t *s) { return activeSessionGetBotDirectoryString(m_handle, s); });
}

QString ZemvoSession::getInviteUsersString(const QStringList &a, const QStringList &b)
{
    CFMutableArrayRef first = arrayOf(a), second = arrayOf(b);
    // The lambda captures the arrays by reference. That holds because requestText runs it before
    // returning, and the arrays are released only after that.
    const QString text = requestText(*this, [&](int32_t *s) {
        return activeSessionInviteUsersString(m_handle, first, second, s);
    });
    releaseCFArray(first);
    releaseCFArray(second);
    return text;
}

QString ZemvoSession::getJoinNetworkString(const QString &network, const QStringList &users)
{
    CFStringRef name = cfStringFromQString(network);
    CFMutableArrayRef list = arrayOf(users);
    const QString text = requestText(*this, [&](int32_t *s) {
        return activeSessionJoinNetworkString(m_handle, name, list, s);
    });
    // CFRelease must not be given null, so a name that could not be made is skipped.
    if (name)
        CFRelease(name);
    releaseCFArray(list);
    return text;
}

QString ZemvoSession::getRefuseNetworkString(const QStringList &users)
{
    CFMutableArrayRef list = arrayOf(users);
    const QString text = requestText(*this, [&](int32_t *s) { return activeSessionRefuseNetworkString(m_handle, list, s); });
    releaseCFArray(list);
    return text;
}

QString ZemvoSession::getSetUserProfileString(const QByteArray &profile)
{
    CFDataRef data = cfDataFromByteArray(profile);
    // The session's status is set inside requestText. The data object has to stay alive until that
    // call is over, hence the release below it.
    const QString text = requestText(*this, [&](int32_t *s) { return activeSessionSetUserProfileString(m_handle, data, s); });
    if (data)
        CFRelease(data);
    return text;
}

QString ZemvoSession::getVerificationDataString(const QString &user)
{
    CFStringRef name = cfStringFromQString(user);
    const QString text = requestText(*this, [&](int32_t *s) {
        return activeSessionGetVerificationDataString(m_handle, name, s);
    });
    if (name)
        CFRelease(name);
    return text;
}

QString ZemvoSession::getPasswordChangeString(const QString &oldPassword, const QString &newPassword,
                                              const QByteArray &keyFile, const QByteArray &recovery)
{
    CFStringRef oldText = cfStringFromQString(oldPassword), newText = cfStringFromQString(newPassword);
    CFDataRef file = cfDataFromByteArray(keyFile), key = cfDataFromByteArray(recovery);
    // This core call takes no status argument, so the method bypasses requestText and leaves the
    // session's status as it was. The returned text is all a caller has to judge the outcome by.
    const QString text = qStringFromCFString(
        activeSessionInitPasswordChangeString(m_handle, oldText, newText, file, key), true);
    for (CFTypeRef o : {CFTypeRef(oldText), CFTypeRef(newText), CFTypeRef(file), CFTypeRef(key)}) {
        if (o)
            CFRelease(o);
    }
    return text;
}

// Reports through the reference argument and the return value; the session's own status is left
// alone, unlike in the request builders.
bool ZemvoSession::processSetUserProfileResponse(const QByteArray &response, qint32 &status)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    activeSessionProcessSetUserProfileResponse(m_handle, data, &s);
    if (data)
        CFRelease(data);
    status = s;
    return !zemvoIsError(s);
}

QByteArray ZemvoSession::encryptServerSessionBytes(const QByteArray &data, qint32 &status)
{
    ZemvoContextRef context = contextOf(m_handle);
    CFDataRef in = cfDataFromByteArray(data);
    CFDataRef out = nullptr;
    // A plain flag and not a ZEMVO_STATUS value: 1 when there is a context and the core call
    // succeeds, otherwise 0. The context is tested first, so without one the core is not called
    // and the output stays null.
    status = context && zemvoContextEncServerSessionBytes(context, in, &out) ? 1 : 0;
    if (in)
        CFRelease(in);
    return byteArrayFromCFData(out, true);
}

QVariantHash ZemvoSession::decryptServerSessionHash(const QByteArray &data, qint32 &state, qint32 &code)
{
    // Set before the first early return, so both outputs are defined on each path. The code stays
    // -2 without a context, when the bytes cannot be opened and when they open to nothing; it
    // becomes 0 just before the hash is returned.
    state = 1;
    code = -2;
    ZemvoContextRef context = contextOf(m_handle);
    if (!context)
        return QVariantHash();
    CFDataRef in = cfDataFromByteArray(data);
    CFDataRef out = nullptr;
    const bool opened = zemvoContextDecServerSessionBytes(context, in, &out) != 0;
    if (in)
        CFRelease(in);
    // The output is taken over before the result is tested, so it goes through the converter on
    // failure as well.
    const QByteArray bytes = byteArrayFromCFData(out, true);
    if (!opened || bytes.isEmpty())
        return QVariantHash();
    BsonReader reader(bytes);
    code = 0;
    return reader.hash;
}

// Turns the core's invite record into a new ZemvoNetworkInfo that the caller owns. Null means the
// core gave no record; both codes are already set by then, so they can be read in that case too.
ZemvoNetworkInfo *ZemvoSession::getNetworkInfoResult(const QByteArray &response, qint32 &status, qint32 &apiCode)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t s = ZEMVO_STATUS_UNKNOWN, api = ZEMVO_STATUS_VALIDATION;
    ZemvoNetworkInvite *invite = activeSessionGetNetworkInfoResult(m_handle, data, &api, &s);
    if (data)
        CFRelease(data);
    status = s;
    apiCode = api;
    if (!invite)
        return nullptr;
    auto *info = new ZemvoNetworkInfo;
    // The record's texts are read with false, as they stay with the record until
    // freeNetworkInvite. Whatever is needed from it must be copied before that call.
    info->networkName = qStringFromCFString(invite->name, false);
    info->networkVersion = invite->version;
    const QString image = qStringFromCFString(invite->image, false);
    // The image arrives as a data URL. With "data:image/png;base64,iVBO" the PNG prefix matches,
    // its 21 characters are cut off, the leading comma is dropped, and "iVBO" is what gets decoded
    // from Base64.
    static const struct { const char *prefix; const char *format; } kinds[] = {
        {"data:image/png;base64", "PNG"}, {"data:image/jpg;base64", "JPG"}};
    // No image at all counts as known, so it causes no warning. A text such as
    // "data:image/gif;base64,..." matches neither prefix and is logged, yet the rest of the info
    // is still returned.
    bool known = image.isEmpty();
    for (const auto &kind : kinds) {
        if (!image.startsWith(QLatin1String(kind.prefix)))
            continue;
        known = true;
        QByteArray encoded = image.mid(int(qstrlen(kind.prefix))).toLatin1();
        if (encoded.startsWith(','))
            encoded.remove(0, 1);
        QImage picture;
        // A picture that does not load leaves networkImage as it was constructed; it does not make
        // the whole call fail.
        if (picture.loadFromData(QByteArray::fromBase64(encoded), kind.format))
            info->networkImage = picture;
    }
    if (!known)
        qCWarning(lcSession, "network image is in unknown format");
    info->adminEmails = stringListFromCFArray(invite->admins, false);
    // Comes after the last read of the invite, because the image and the administrators' addresses
    // are taken from it as well.
    freeNetworkInvite(&invite);
    return info;
}

// Asks the active context instead of building a request, and leaves the session's status alone.
// Empty when there is no handle or no active context.
QString ZemvoSession::getVerificationDataHash() const
{
    ZemvoContextRef context = contextOf(m_handle);
    return context ? qStringFromCFString(zemvoContextVerifyGetDataHashFromInfo(context), false) : QString();
}

QByteArray ZemvoSession::getVerificationDataKey() const
{
    ZemvoContextRef context = contextOf(m_handle);
    return context ? byteArrayFromCFData(zemvoContextVerifyGetDataKeyFromInfo(context), false) : QByteArray();
}

} // namespace ZemvoCore
