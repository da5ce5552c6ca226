#include "CFObject.h"

#include <cstring>
#include <memory>
#include <string.h>
#include <functional>
#include <string_view>
#include <vector>

namespace {

// Data objects carry keys, tokens and plain payloads: their bytes are
// overwritten whenever the storage goes, on release and when it grows.
template <class T>
struct ClearingAllocator {
    using value_type = T;
    ClearingAllocator() = default;
    template <class U>
    ClearingAllocator(const ClearingAllocator<U> &) {}
    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n)
    {
        explicit_bzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const ClearingAllocator<U> &) const { return true; }
    template <class U>
    bool operator!=(const ClearingAllocator<U> &) const { return false; }
};

}

struct __CFData final : ZCFObject {
    __CFData() : ZCFObject(ZCFTypeData) {}

    bool equals(const ZCFObject &other) const override
    {
        return bytes == static_cast<const __CFData &>(other).bytes;
    }
    CFHashCode hash() const override
    {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    }
    std::string describe() const override
    {
        return "<CFData length = " + std::to_string(bytes.size()) + ">";
    }

    std::vector<UInt8, ClearingAllocator<UInt8>> bytes;
    bool isMutable = false;
};

namespace {
__CFData *data(CFTypeRef ref, const char *function)
{
    return zcfCast<__CFData>(ref, ZCFTypeData, function);
}
}

extern "C" {

CFTypeID CFDataGetTypeID(void)
{
    return ZCFTypeData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8 *bytes, CFIndex length)
{
    if (length < 0 || (length > 0 && !bytes))
        zcfMisuse("CFDataCreate");
    auto *result = new __CFData;
    if (length > 0)
        result->bytes.assign(bytes, bytes + length);
    return result;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
{
    if (capacity < 0)
        zcfMisuse("CFDataCreateMutable");
    auto *result = new __CFData;
    result->isMutable = true;
    result->bytes.reserve(static_cast<size_t>(capacity));
    return result;
}

CFIndex CFDataGetLength(CFDataRef ref)
{
    return static_cast<CFIndex>(data(ref, "CFDataGetLength")->bytes.size());
}

const UInt8 *CFDataGetBytePtr(CFDataRef ref)
{
    return data(ref, "CFDataGetBytePtr")->bytes.data();
}

UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef ref)
{
    __CFData *d = data(ref, "CFDataGetMutableBytePtr");
    if (!d->isMutable)
        zcfMisuse("CFDataGetMutableBytePtr (immutable)");
    return d->bytes.data();
}

void CFDataAppendBytes(CFMutableDataRef ref, const UInt8 *bytes, CFIndex length)
{
    __CFData *d = data(ref, "CFDataAppendBytes");
    if (!d->isMutable || length < 0 || (length > 0 && !bytes))
        zcfMisuse("CFDataAppendBytes");
    d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}

void CFDataSetLength(CFMutableDataRef ref, CFIndex length)
{
    __CFData *d = data(ref, "CFDataSetLength");
    if (!d->isMutable || length < 0)
        zcfMisuse("CFDataSetLength");
    d->bytes.resize(static_cast<size_t>(length), 0);
}

} // extern "C"
