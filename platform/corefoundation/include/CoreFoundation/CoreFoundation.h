/*
 * CoreFoundation-style value objects for the core library's interface:
 * data, string, number, array and dictionary, reference counted.
 *
 * Ownership follows the create rule: a function with Create or Copy in its
 * name returns an object carrying one reference that the caller gives back
 * with CFRelease; a Get function returns an object the caller does not own.
 * CFRetain and CFRelease are thread-safe; an object itself is immutable
 * except for the Mutable kinds, which one thread at a time may change.
 *
 * ZCFGetLiveObjectCount reports the number of objects not yet freed, so
 * tests can prove that a conversion leaks nothing.
 */
#ifndef ZEMVO_COREFOUNDATION_H
#define ZEMVO_COREFOUNDATION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UniChar;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef uint32_t CFStringEncoding;

typedef const void *CFTypeRef;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFData *CFDataRef;
typedef struct __CFData *CFMutableDataRef;
typedef const struct __CFString *CFStringRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFArray *CFArrayRef;
typedef struct __CFArray *CFMutableArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;

/* Only the default allocator exists. */
#define kCFAllocatorDefault ((CFAllocatorRef)NULL)

/* ---- objects ---- */
CFTypeRef CFRetain(CFTypeRef object);
/* NULL is ignored. */
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);
/* Prints a short description to standard error. */
void CFShow(CFTypeRef object);
/* Objects created and not yet freed, over all types and threads. */
long ZCFGetLiveObjectCount(void);

/* ---- data ---- */
CFTypeID CFDataGetTypeID(void);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8 *bytes, CFIndex length);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8 *CFDataGetBytePtr(CFDataRef data);
UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef data);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8 *bytes, CFIndex length);
void CFDataSetLength(CFMutableDataRef data, CFIndex length);

/* ---- strings (held as UTF-16) ---- */
enum {
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100, /* UTF-16, host byte order */
    kCFStringEncodingUTF8 = 0x08000100,
};
CFTypeID CFStringGetTypeID(void);
/* NULL when the bytes are not valid in the encoding. */
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char *cString,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8 *bytes, CFIndex length,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef allocator, const UniChar *chars,
                                         CFIndex length);
/* Length in UTF-16 code units. */
CFIndex CFStringGetLength(CFStringRef string);
/* Bytes of the string in the encoding. For kCFStringEncodingUnicode the
 * result starts with a byte-order mark. A character the encoding cannot
 * hold becomes lossByte, or makes the call fail (NULL) when lossByte is 0. */
CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef allocator, CFStringRef string,
                                               CFStringEncoding encoding, UInt8 lossByte);
/* Writes a NUL-terminated copy; false when it does not fit or cannot be
 * encoded. */
Boolean CFStringGetCString(CFStringRef string, char *buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

/* ---- numbers ---- */
typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberDoubleType = 6,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,     /* 32-bit in the core library's interface */
    kCFNumberLongLongType = 11,
};
CFTypeID CFNumberGetTypeID(void);
/* NULL for an unknown number type. */
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void *valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);
/* Writes the value converted to the type; false when the conversion lost
 * information (the truncated value is still written) or the type is unknown. */
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void *valuePtr);

/* ---- arrays ---- */
typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    const void *copyDescription;
    const void *equal;
} CFArrayCallBacks;
/* Retains values on insertion and releases them with the array. Passing
 * NULL callbacks makes an array that neither retains nor releases. */
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID(void);
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void **values, CFIndex count,
                         const CFArrayCallBacks *callBacks);
/* capacity 0 means unbounded; appending past a non-zero capacity aborts. */
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks *callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
/* NULL for an index out of range. */
const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
void CFArrayAppendValue(CFMutableArrayRef array, const void *value);

/* ---- dictionaries (keys compared with CFEqual) ---- */
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    const void *copyDescription;
    const void *equal;
    const void *hash;
} CFDictionaryKeyCallBacks;
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    const void *copyDescription;
    const void *equal;
} CFDictionaryValueCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID(void);
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
/* NULL when the key is absent. */
const void *CFDictionaryGetValue(CFDictionaryRef dictionary, const void *key);
/* Replaces the value of an existing key, else adds the pair. */
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void *key, const void *value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void *key);
/* Fills up to the dictionary's count of keys and values, in insertion order;
 * either pointer may be NULL. */
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void **keys, const void **values);

#ifdef __cplusplus
}
#endif

#endif
