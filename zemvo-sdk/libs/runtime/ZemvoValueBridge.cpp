#include "ZemvoValueBridge.h"

#include <QDebug>

namespace {
void releaseIf(CFTypeRef object, bool release)
{
    if (release && object)
        CFRelease(object);
}

CFStringRef utf8String(const QString &text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text.toUtf8().constData(), kCFStringEncodingUTF8);
}

// The UTF-16 representation starts with a byte-order mark, skipped here.
QString readString(CFStringRef string)
{
    CFDataRef rep =
        CFStringCreateExternalRepresentation(kCFAllocatorDefault, string, kCFStringEncodingUnicode, 0);
    if (!rep) {
        CFShow(string);
        CFDataRef lossy =
            CFStringCreateExternalRepresentation(kCFAllocatorDefault, string, kCFStringEncodingUnicode, 'X');
        if (lossy) {
            CFShow(lossy);
            CFRelease(lossy);
        }
        return QString();
    }
    const CFIndex length = CFDataGetLength(rep);
    QString result;
    if (length > 2)
        result = QString(reinterpret_cast<const QChar *>(CFDataGetBytePtr(rep) + 2), int((length - 2) / 2));
    CFRelease(rep);
    return result;
}
}

CFDataRef cfDataFromByteArray(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
}

QByteArray byteArrayFromCFData(CFDataRef data, bool release)
{
    if (!data)
        return QByteArray();
    QByteArray result(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), int(CFDataGetLength(data)));
    releaseIf(data, release);
    return result;
}

CFStringRef cfStringFromQString(const QString &text)
{
    return text.isEmpty() ? nullptr : utf8String(text);
}

QString qStringFromCFString(CFStringRef string, bool release)
{
    if (!string)
        return QString();
    QString result = readString(string);
    releaseIf(string, release);
    return result;
}

zemvo::SecretString secretStringFromCFString(CFStringRef string, bool release)
{
    if (!string)
        return {};
    zemvo::SecretString out;
    CFDataRef utf8 = CFStringCreateExternalRepresentation(kCFAllocatorDefault, string, kCFStringEncodingUTF8, 0);
    if (utf8) {
        out.assign(reinterpret_cast<const char *>(CFDataGetBytePtr(utf8)), std::size_t(CFDataGetLength(utf8)));
        CFRelease(utf8); // data objects clear their bytes on release
    }
    releaseIf(string, release);
    return out;
}

CFNumberRef cfNumberFromInt(qint32 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value);
}

CFNumberRef cfNumberFromLong(qint32 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberLongType, &value);
}

CFNumberRef cfNumberFromLongLong(qint64 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &value);
}

qint32 intFromCFNumber(CFNumberRef number, bool release)
{
    qint32 value = 0;
    if (!number)
        return value;
    CFNumberGetValue(number, kCFNumberLongType, &value);
    releaseIf(number, release);
    return value;
}

qint64 longLongFromCFNumber(CFNumberRef number, bool release)
{
    qint64 value = 0;
    if (!number)
        return value;
    CFNumberGetValue(number, kCFNumberLongLongType, &value);
    releaseIf(number, release);
    return value;
}

CFMutableArrayRef cfArrayFromStringList(const QStringList &list)
{
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, list.size(), nullptr);
    for (const QString &entry : list) {
        if (entry.isEmpty())
            continue;
        if (CFStringRef string = utf8String(entry))
            CFArrayAppendValue(array, string);
    }
    return array;
}

QStringList stringListFromCFArray(CFArrayRef array, bool release)
{
    QStringList result;
    if (!array || CFGetTypeID(array) != CFArrayGetTypeID())
        return result;
    const CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        auto element = static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i));
        const bool isString = element && CFGetTypeID(element) == CFStringGetTypeID();
        result.append(isString ? readString(element) : QString());
    }
    releaseIf(array, release);
    return result;
}

void releaseCFArray(CFArrayRef array)
{
    if (!array)
        return;
    const CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i)
        CFRelease(CFArrayGetValueAtIndex(array, i));
    CFRelease(array);
}
