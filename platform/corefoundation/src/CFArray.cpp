#include "CFObject.h"

#include <vector>

struct __CFArray final : ZCFObject {
    __CFArray() : ZCFObject(ZCFTypeArray) {}
    ~__CFArray() override
    {
        if (releaseValue)
            for (const void *value : values)
                releaseValue(nullptr, value);
    }

    bool equals(const ZCFObject &other) const override
    {
        const auto &o = static_cast<const __CFArray &>(other);
        if (values.size() != o.values.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!CFEqual(values[i], o.values[i]))
                return false;
        return true;
    }
    CFHashCode hash() const override { return values.size(); }
    std::string describe() const override
    {
        return "<CFArray count = " + std::to_string(values.size()) + ">";
    }

    std::vector<const void *> values;
    CFArrayRetainCallBack retainValue = nullptr;
    CFArrayReleaseCallBack releaseValue = nullptr;
    size_t capacity = 0; // 0: unbounded
    bool isMutable = false;
};

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, zcfRetainCallBack, zcfReleaseCallBack, nullptr, nullptr};

namespace {
__CFArray *array(CFTypeRef ref, const char *function)
{
    return zcfCast<__CFArray>(ref, ZCFTypeArray, function);
}

__CFArray *makeArray(const CFArrayCallBacks *callBacks)
{
    auto *result = new __CFArray;
    if (callBacks) {
        result->retainValue = callBacks->retain;
        result->releaseValue = callBacks->release;
    }
    return result;
}

void append(__CFArray *target, const void *value)
{
    target->values.push_back(target->retainValue ? target->retainValue(nullptr, value) : value);
}
}

extern "C" {

CFTypeID CFArrayGetTypeID(void)
{
    return ZCFTypeArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex count, const CFArrayCallBacks *callBacks)
{
    if (count < 0 || (count > 0 && !values))
        zcfMisuse("CFArrayCreate");
    __CFArray *result = makeArray(callBacks);
    for (CFIndex i = 0; i < count; ++i)
        append(result, values[i]);
    return result;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks *callBacks)
{
    if (capacity < 0)
        zcfMisuse("CFArrayCreateMutable");
    __CFArray *result = makeArray(callBacks);
    result->isMutable = true;
    result->capacity = static_cast<size_t>(capacity);
    return result;
}

CFIndex CFArrayGetCount(CFArrayRef ref)
{
    return static_cast<CFIndex>(array(ref, "CFArrayGetCount")->values.size());
}

const void *CFArrayGetValueAtIndex(CFArrayRef ref, CFIndex index)
{
    const __CFArray *a = array(ref, "CFArrayGetValueAtIndex");
    if (index < 0 || static_cast<size_t>(index) >= a->values.size())
        return nullptr;
    return a->values[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef ref, const void *value)
{
    __CFArray *a = array(ref, "CFArrayAppendValue");
    if (!a->isMutable)
        zcfMisuse("CFArrayAppendValue (immutable)");
    if (a->capacity != 0 && a->values.size() >= a->capacity)
        zcfMisuse("CFArrayAppendValue (past capacity)");
    append(a, value);
}

} // extern "C"
