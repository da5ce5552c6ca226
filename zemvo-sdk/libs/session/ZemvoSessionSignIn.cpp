// Session operations of the sign-in requests: integer answers, the
// provisioning step of the sign-up flow and its verification data.
#include "ZemvoSession.h"

#include "ZemvoAppContext.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

#include <vector>

namespace ZemvoCore {

namespace {

// A dictionary of the texts and integers of the map, in key order; other
// value types are left out.
CFMutableDictionaryRef dictionaryOf(const QVariantMap &values)
{
    // Capacity 0 sets no limit on the number of entries. The type callbacks make the dictionary
    // retain its keys and values, which is what allows the local references to be released inside
    // the loop.
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        CFTypeRef value = nullptr;
        // Goes by the exact stored type and does not convert: a bool, a double or a QByteArray
        // reaches the default branch, and its key is then missing from the dictionary.
        switch (it.value().userType()) {
        case QMetaType::QString:
            value = cfStringFromQString(it.value().toString());
            break;
        case QMetaType::Int:
            value = cfNumberFromInt(it.value().toInt());
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            value = cfNumberFromLongLong(it.value().toLongLong());
            break;
        default:
            break;
        }
        // Covers the left-out types as well as a value that could not be made. A null must not be
        // stored, since the dictionary's callbacks would try to retain it.
        if (!value)
            continue;
        CFStringRef key = cfStringFromQString(it.key());
        if (key) {
            CFDictionarySetValue(dictionary, key, value);
            CFRelease(key);
        }
        // Outside the key test, so the value is released even if no key could be made. When it was
        // stored, the dictionary holds its own reference.
        CFRelease(value);
    }
    return dictionary;
}

// Reads with false, because the texts belong to the registration record and go away with
// zemvoDestroyRegistrationJson.
QString takeText(CFStringRef text)
{
    return qStringFromCFString(text, false);
}

} // namespace

// For callers that need just success or failure; the integer in the answer is thrown away.
bool ZemvoSession::parseIntResponse(const QByteArray &response, qint32 &status)
{
    qint32 value = 0;
    return parseIntResponseWithValue(response, value, status);
}

bool ZemvoSession::parseIntResponseWithValue(const QByteArray &response, qint32 &value, qint32 &status)
{
    CFDataRef data = cfDataFromByteArray(response);
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    // The session handle is not passed, so this works before a session is open. The value is
    // assigned on an error as well, so it should be used only when the method returns true.
    value = activeSessionProcessIntResponse(data, &s);
    if (data)
        CFRelease(data);
    status = s;
    return !zemvoIsError(s);
}

QByteArray ZemvoSession::encryptVerificationData(const QByteArray &data)
{
    CFDataRef plain = cfDataFromByteArray(data);
    // The input record just borrows the reference, so the data must not be released before
    // encVerificationData has returned.
    const ZemvoVerificationData in{plain, 0};
    ZemvoVerificationData out{nullptr, 0};
    // Without input data the core is not called and the result is empty, the same as for a failed
    // encryption.
    const bool ok = plain && encVerificationData(&in, &out, 0);
    if (plain)
        CFRelease(plain);
    return ok ? byteArrayFromCFData(out.data, true) : QByteArray();
}

// Opens sealed verification data with the given key and returns the bytes together with the
// integer stored beside them. Without a record the value is 0 and the bytes are empty; as a record
// may also carry 0, callers should look at the status to tell the two apart.
QByteArray ZemvoSession::decryptVerificationData(const QByteArray &data, const QByteArray &key, qint32 &value,
                                                 qint32 &status)
{
    CFDataRef sealed = cfDataFromByteArray(data), k = cfDataFromByteArray(key);
    ZemvoVerificationData *record = nullptr;
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    getVerificationDataResult(k, sealed, &record, &s);
    for (CFTypeRef v : {CFTypeRef(sealed), CFTypeRef(k)}) {
        if (v)
            CFRelease(v);
    }
    status = s;
    value = record ? record->value : 0;
    // Both the integer and the bytes are copied out here, before the record is freed below.
    const QByteArray plain = record ? byteArrayFromCFData(record->data, false) : QByteArray();
    freeVerificationData(&record);
    return plain;
}

// Builds the four texts of a provisioning request. The map is empty when there are no values, in
// which case the core is not called, or when the core gives no record. Otherwise all four entries
// are present, so isEmpty() is enough to detect failure.
QVariantMap ZemvoSession::getProvisionUserString(const QVariantMap &values, const QByteArray &data)
{
    if (values.isEmpty())
        return QVariantMap();
    CFMutableDictionaryRef dictionary = dictionaryOf(values);
    CFDataRef blob = cfDataFromByteArray(data);
    ZemvoRegistrationJson *record = zemvoProvisionUserString(dictionary, blob);
    CFRelease(dictionary);
    if (blob)
        CFRelease(blob);
    QVariantMap strings;
    if (!record)
        return strings;
    strings.insert(QStringLiteral("json_secure"), takeText(record->jsonSecure));
    strings.insert(QStringLiteral("json_id"), takeText(record->jsonId));
    strings.insert(QStringLiteral("json"), takeText(record->json));
    strings.insert(QStringLiteral("key"), takeText(record->key));
    zemvoDestroyRegistrationJson(&record);
    return strings;
}

QVariantMap ZemvoSession::processProvisionUserResult(const QByteArray &response, const QString &key, qint32 &status,
                                                     qint32 &apiStatus)
{
    CFDataRef data = cfDataFromByteArray(response);
    CFStringRef k = cfStringFromQString(key);
    // Reads as -2 if the core does not write an answer code.
    int32_t s = ZEMVO_STATUS_UNKNOWN, api = -2;
    CFDictionaryRef dictionary = zemvoProvisionUserProcessResult(data, k, &api, &s);
    for (CFTypeRef v : {CFTypeRef(data), CFTypeRef(k)}) {
        if (v)
            CFRelease(v);
    }
    // Both codes are handed over before the dictionary is tested, so a caller that gets an empty
    // map can still see why.
    status = s;
    apiStatus = api;
    QVariantMap values;
    if (!dictionary)
        return values;
    const CFIndex count = CFDictionaryGetCount(dictionary);
    // CFDictionaryGetKeysAndValues fills plain arrays and does not check their size, so both need
    // room for the full count. The references it writes are borrowed: they are valid only until
    // the dictionary is released after the loop, and are read with false.
    std::vector<const void *> keys(static_cast<size_t>(count)), entries(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), entries.data());
    for (CFIndex i = 0; i < count; ++i) {
        const QString name = qStringFromCFString(static_cast<CFStringRef>(keys[size_t(i)]), false);
        CFTypeRef value = entries[size_t(i)];
        // Core Foundation assigns type IDs at run time, so they cannot be case labels and are
        // compared one after the other.
        const CFTypeID type = CFGetTypeID(value);
        if (type == CFStringGetTypeID()) {
            values.insert(name, qStringFromCFString(static_cast<CFStringRef>(value), false));
        } else if (type == CFDataGetTypeID()) {
            values.insert(name, byteArrayFromCFData(static_cast<CFDataRef>(value), false));
        } else if (type == CFNumberGetTypeID()) {
            values.insert(name, intFromCFNumber(static_cast<CFNumberRef>(value), false));
        } else {
            qCWarning(lcSession).noquote() << name << "has a value with an unknown type";
            // The name is kept with an invalid QVariant, so contains() still shows that the answer
            // had this entry.
            values.insert(name, QVariant());
        }
    }
    CFRelease(dictionary);
    return values;
}

// Returns its status to the caller and does not record it in the session. The text is converted
// before the status is tested and is then replaced by an empty string on an error.
QString ZemvoSession::getDefaultServerHeaderString(qint32 &status)
{
    int32_t s = ZEMVO_STATUS_UNKNOWN;
    const QString text = qStringFromCFString(activeSessionDefaultServerHeaderString(m_handle, &s), true);
    status = s;
    return zemvoIsError(s) ? QString() : text;
}

} // namespace ZemvoCore
