#pragma once

// Conversions between Qt values and the core library's value objects.
//
// Ownership: a function returning a CF object follows the create rule; the
// caller releases it once the core-library call that consumed it returned.
// An empty Qt value converts to null, not to an empty object. A function
// reading a CF object takes `release`: set it for objects the core library
// handed over, so that each is released right after it is read. A null
// object reads as the empty value and is never released.

#include <CoreFoundation/CoreFoundation.h>
#include <zemvocore/ZemvoSecretString.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

CFDataRef cfDataFromByteArray(const QByteArray &bytes);
QByteArray byteArrayFromCFData(CFDataRef data, bool release);

// UTF-8; the text ends at an embedded NUL.
CFStringRef cfStringFromQString(const QString &text);
QString qStringFromCFString(CFStringRef string, bool release);
// The UTF-8 text in a wiping container, for secrets (key texts); the CF
// object's own copy is cleared when this was its last reference.
zemvo::SecretString secretStringFromCFString(CFStringRef string, bool release);

CFNumberRef cfNumberFromInt(qint32 value);
CFNumberRef cfNumberFromLong(qint32 value);
CFNumberRef cfNumberFromLongLong(qint64 value);
qint32 intFromCFNumber(CFNumberRef number, bool release);
qint64 longLongFromCFNumber(CFNumberRef number, bool release);

// A mutable array whose elements are not retained by the array: each element
// carries its creation reference, so give the array back with releaseCFArray.
// Empty entries are skipped.
CFMutableArrayRef cfArrayFromStringList(const QStringList &list);
QStringList stringListFromCFArray(CFArrayRef array, bool release);
// Releases every element, then the array. Null is ignored.
void releaseCFArray(CFArrayRef array);
