#include "CFObject.h"

#include <utility>
#include <vector>

// Kept as pairs in insertion order with a linear lookup: the dictionaries of
// the core library's interface hold a handful of entries.
struct __CFDictionary final : ZCFObject {
    __CFDictionary() : ZCFObject(ZCFTypeDictionary) {}
    ~__CFDictionary() override
    {
        for (auto &[key, value] : entries)
            dropPair(key, value);
    }

    bool equals(const ZCFObject &other) const override
    {
        const auto &o = static_cast<const __CFDictionary &>(other);
        if (entries.size() != o.entries.size())
            return false;
        for (const auto &[key, value] : entries) {
            const void *theirs = o.find(key);
            if (!theirs || !CFEqual(value, theirs))
                return false;
        }
        return true;
    }
    CFHashCode hash() const override { return entries.size(); }
    std::string describe() const override
    {
        return "<CFDictionary count = " + std::to_string(entries.size()) + ">";
    }

    size_t indexOf(const void *key) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (keyEqual(entries[i].first, key))
                return i;
        return entries.size();
    }
    const void *find(const void *key) const
    {
        const size_t i = indexOf(key);
        return i < entries.size() ? entries[i].second : nullptr;
    }
    // Without callbacks keys are compared by address, as raw pointers.
    bool keyEqual(const void *a, const void *b) const { return compareKeys ? CFEqual(a, b) : a == b; }
    void dropPair(const void *key, const void *value)
    {
        if (releaseKey)
            releaseKey(nullptr, key);
        if (releaseValue)
            releaseValue(nullptr, value);
    }

    std::vector<std::pair<const void *, const void *>> entries;
    CFArrayRetainCallBack retainKey = nullptr, retainValue = nullptr;
    CFArrayReleaseCallBack releaseKey = nullptr, releaseValue = nullptr;
    bool compareKeys = false;
    bool isMutable = false;
    size_t capacity = 0;
};

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, zcfRetainCallBack, zcfReleaseCallBack,
                                                                nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, zcfRetainCallBack, zcfReleaseCallBack,
                                                                    nullptr, nullptr};

namespace {
__CFDictionary *dictionary(CFTypeRef ref, const char *function)
{
    return zcfCast<__CFDictionary>(ref, ZCFTypeDictionary, function);
}

__CFDictionary *makeDictionary(const CFDictionaryKeyCallBacks *keys, const CFDictionaryValueCallBacks *values)
{
    auto *result = new __CFDictionary;
    if (keys) {
        result->retainKey = keys->retain;
        result->releaseKey = keys->release;
        result->compareKeys = true;
    }
    if (values) {
        result->retainValue = values->retain;
        result->releaseValue = values->release;
    }
    return result;
}

void setValue(__CFDictionary *d, const void *key, const void *value)
{
    const void *newValue = d->retainValue ? d->retainValue(nullptr, value) : value;
    const size_t i = d->indexOf(key);
    if (i < d->entries.size()) {
        const void *old = d->entries[i].second;
        d->entries[i].second = newValue;
        if (d->releaseValue)
            d->releaseValue(nullptr, old);
        return;
    }
    if (d->capacity != 0 && d->entries.size() >= d->capacity)
        zcfMisuse("CFDictionarySetValue (past capacity)");
    d->entries.emplace_back(d->retainKey ? d->retainKey(nullptr, key) : key, newValue);
}
}

extern "C" {

CFTypeID CFDictionaryGetTypeID(void)
{
    return ZCFTypeDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void **keys, const void **values, CFIndex count,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks)
{
    if (count < 0 || (count > 0 && (!keys || !values)))
        zcfMisuse("CFDictionaryCreate");
    __CFDictionary *result = makeDictionary(keyCallBacks, valueCallBacks);
    for (CFIndex i = 0; i < count; ++i)
        setValue(result, keys[i], values[i]);
    return result;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks)
{
    if (capacity < 0)
        zcfMisuse("CFDictionaryCreateMutable");
    __CFDictionary *result = makeDictionary(keyCallBacks, valueCallBacks);
    result->isMutable = true;
    result->capacity = static_cast<size_t>(capacity);
    return result;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef ref)
{
    return static_cast<CFIndex>(dictionary(ref, "CFDictionaryGetCount")->entries.size());
}

const void *CFDictionaryGetValue(CFDictionaryRef ref, const void *key)
{
    return dictionary(ref, "CFDictionaryGetValue")->find(key);
}

void CFDictionarySetValue(CFMutableDictionaryRef ref, const void *key, const void *value)
{
    __CFDictionary *d = dictionary(ref, "CFDictionarySetValue");
    if (!d->isMutable)
        zcfMisuse("CFDictionarySetValue (immutable)");
    setValue(d, key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef ref, const void *key)
{
    __CFDictionary *d = dictionary(ref, "CFDictionaryRemoveValue");
    if (!d->isMutable)
        zcfMisuse("CFDictionaryRemoveValue (immutable)");
    const size_t i = d->indexOf(key);
    if (i == d->entries.size())
        return;
    const auto pair = d->entries[i];
    d->entries.erase(d->entries.begin() + static_cast<std::ptrdiff_t>(i));
    d->dropPair(pair.first, pair.second);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef ref, const void **keys, const void **values)
{
    const __CFDictionary *d = dictionary(ref, "CFDictionaryGetKeysAndValues");
    for (size_t i = 0; i < d->entries.size(); ++i) {
        if (keys)
            keys[i] = d->entries[i].first;
        if (values)
            values[i] = d->entries[i].second;
    }
}

} // extern "C"
