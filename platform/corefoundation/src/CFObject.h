// Common base of every value object: an atomic reference count, the type
// and the virtual operations CFEqual, CFHash and CFShow dispatch to.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <string>

enum ZCFTypeID : CFTypeID {
    ZCFTypeData = 1,
    ZCFTypeString,
    ZCFTypeNumber,
    ZCFTypeArray,
    ZCFTypeDictionary,
};

struct ZCFObject {
    explicit ZCFObject(CFTypeID type);
    virtual ~ZCFObject();
    ZCFObject(const ZCFObject &) = delete;
    ZCFObject &operator=(const ZCFObject &) = delete;

    virtual bool equals(const ZCFObject &other) const = 0;
    virtual CFHashCode hash() const = 0;
    virtual std::string describe() const = 0;

    std::atomic<CFIndex> refs{1};
    const CFTypeID type;
};

// Aborts with a message: a caller's bug, not bad input.
[[noreturn]] void zcfMisuse(const char *what);

// Checked downcast of an opaque reference; aborts on a wrong type.
template <typename T>
T *zcfCast(CFTypeRef ref, CFTypeID type, const char *function)
{
    if (!ref)
        zcfMisuse(function);
    auto *object = static_cast<ZCFObject *>(const_cast<void *>(ref));
    if (object->type != type)
        zcfMisuse(function);
    return static_cast<T *>(object);
}

// Retain and release callbacks shared by the collections.
const void *zcfRetainCallBack(CFAllocatorRef allocator, const void *value);
void zcfReleaseCallBack(CFAllocatorRef allocator, const void *value);
