#include "CFObject.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<long> g_liveObjects{0};

ZCFObject *object(CFTypeRef ref)
{
    return static_cast<ZCFObject *>(const_cast<void *>(ref));
}
}

ZCFObject::ZCFObject(CFTypeID typeId) : type(typeId)
{
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

ZCFObject::~ZCFObject()
{
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void zcfMisuse(const char *what)
{
    std::fprintf(stderr, "corefoundation: misuse in %s\n", what);
    std::abort();
}

const void *zcfRetainCallBack(CFAllocatorRef, const void *value)
{
    return CFRetain(value);
}

void zcfReleaseCallBack(CFAllocatorRef, const void *value)
{
    CFRelease(value);
}

extern "C" {

CFTypeRef CFRetain(CFTypeRef ref)
{
    if (!ref)
        zcfMisuse("CFRetain(NULL)");
    object(ref)->refs.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

void CFRelease(CFTypeRef ref)
{
    if (!ref)
        return;
    // acq_rel: the thread that frees must see every other thread's writes.
    const CFIndex before = object(ref)->refs.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
        delete object(ref);
}

CFIndex CFGetRetainCount(CFTypeRef ref)
{
    return ref ? object(ref)->refs.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref)
{
    return ref ? object(ref)->type : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    if (!a || !b || object(a)->type != object(b)->type)
        return false;
    return object(a)->equals(*object(b));
}

CFHashCode CFHash(CFTypeRef ref)
{
    return ref ? object(ref)->hash() : 0;
}

void CFShow(CFTypeRef ref)
{
    std::fprintf(stderr, "%s\n", ref ? object(ref)->describe().c_str() : "(null)");
}

long ZCFGetLiveObjectCount(void)
{
    return g_liveObjects.load(std::memory_order_relaxed);
}

} // extern "C"
