#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <QByteArray>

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
