// Thin wrappers over the core library: convert with the value bridge, make
// one call, release every object made or returned, convert back.
#include "ZemvoAppContext.h"

#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

namespace {
// Runs a call with one created input and releases the input afterwards.
template <typename Input, typename Call>
auto withInput(Input input, Call call)
{
    auto result = call(input);
    if (input)
        CFRelease(input);
    return result;
}

}

CFMutableArrayRef ZemvoAppContext::cfArrayFromStrings(const QStringList &list)
{
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, list.size(), nullptr);
    for (const QString &entry : list)
        CFArrayAppendValue(array, CFStringCreateWithCString(kCFAllocatorDefault, entry.toUtf8().constData(),
                                                            kCFStringEncodingUTF8));
    return array;
}

QByteArray decodeServerTextBytes(const QByteArray &encoded, const QByteArray &key)
{
    CFDataRef keyData = cfDataFromByteArray(key);
    const QByteArray result = withInput(cfDataFromByteArray(encoded), [&](CFDataRef in) {
        return byteArrayFromCFData(decodeServerText(in, keyData), true);
    });
    if (keyData)
        CFRelease(keyData);
    return result;
}

QByteArray serverHashOf(const QString &text)
{
    return withInput(cfStringFromQString(text), [](CFStringRef in) {
        return qStringFromCFString(getServerHash(in), true).toUtf8();
    });
}

zemvo::SecretString databaseKeyFromPassword(const QString &password, const QByteArray &keyFile)
{
    int32_t status = 0; // not read: an empty key tells the caller enough
    CFDataRef keyData = cfDataFromByteArray(keyFile);
    zemvo::SecretString result = withInput(cfStringFromQString(password), [&](CFStringRef in) {
        return secretStringFromCFString(zemvoDataBaseKeyPasswordToDBKey(in, keyData, &status), true);
    });
    if (keyData)
        CFRelease(keyData);
    return result;
}
