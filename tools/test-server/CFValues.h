#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <QByteArray>
#include <QString>

// Bytes into and out of the core library's data objects.
inline CFDataRef toData(const QByteArray &bytes)
{
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
}

// The bytes of a data object the library handed over; releases it.
inline QByteArray takeData(CFDataRef data)
{
    if (!data)
        return QByteArray();
    QByteArray bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), int(CFDataGetLength(data)));
    CFRelease(data);
    return bytes;
}

// UTF-8 text into the library's string objects.
inline CFStringRef toString(const QByteArray &utf8)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(utf8.constData()), utf8.size(),
                                   kCFStringEncodingUTF8, false);
}

// The UTF-8 of a string object the library handed over, however long;
// releases it. Empty for none or a text that does not convert.
inline QByteArray takeText(CFStringRef text)
{
    if (!text)
        return QByteArray();
    const CFIndex length = CFStringGetLength(text);
    QByteArray out(int(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1, '\0');
    const bool ok = CFStringGetCString(text, out.data(), out.size(), kCFStringEncodingUTF8);
    CFRelease(text);
    return ok ? QByteArray(out.constData()) : QByteArray();
}

inline QString takeString(CFStringRef text)
{
    return QString::fromUtf8(takeText(text));
}
