#include "CFObject.h"

#include <cmath>
#include <cstring>
#include <functional>

struct __CFNumber final : ZCFObject {
    __CFNumber() : ZCFObject(ZCFTypeNumber) {}

    bool equals(const ZCFObject &other) const override
    {
        const auto &o = static_cast<const __CFNumber &>(other);
        if (isDouble || o.isDouble)
            return asDouble() == o.asDouble();
        return integer == o.integer;
    }
    CFHashCode hash() const override
    {
        return isDouble ? std::hash<double>{}(real) : std::hash<int64_t>{}(integer);
    }
    std::string describe() const override
    {
        return isDouble ? std::to_string(real) : std::to_string(integer);
    }
    double asDouble() const { return isDouble ? real : static_cast<double>(integer); }

    CFNumberType declared = kCFNumberSInt64Type;
    bool isDouble = false;
    int64_t integer = 0;
    double real = 0;
};

namespace {
// The core library's interface treats int and long alike as 32-bit values.
bool is32Bit(CFNumberType type)
{
    return type == kCFNumberSInt32Type || type == kCFNumberIntType || type == kCFNumberLongType;
}

bool is64Bit(CFNumberType type)
{
    return type == kCFNumberSInt64Type || type == kCFNumberLongLongType;
}

bool storeInteger(int64_t value, CFNumberType type, void *out)
{
    if (is32Bit(type)) {
        const int32_t narrowed = static_cast<int32_t>(value);
        std::memcpy(out, &narrowed, sizeof narrowed);
        return narrowed == value;
    }
    std::memcpy(out, &value, sizeof value);
    return true;
}
}

extern "C" {

CFTypeID CFNumberGetTypeID(void)
{
    return ZCFTypeNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void *valuePtr)
{
    if (!valuePtr)
        zcfMisuse("CFNumberCreate");
    if (!is32Bit(type) && !is64Bit(type) && type != kCFNumberDoubleType)
        return nullptr;
    auto *number = new __CFNumber;
    number->declared = type;
    if (is32Bit(type)) {
        int32_t v;
        std::memcpy(&v, valuePtr, sizeof v);
        number->integer = v;
    } else if (is64Bit(type)) {
        std::memcpy(&number->integer, valuePtr, sizeof number->integer);
    } else {
        number->isDouble = true;
        std::memcpy(&number->real, valuePtr, sizeof number->real);
    }
    return number;
}

CFNumberType CFNumberGetType(CFNumberRef ref)
{
    return zcfCast<__CFNumber>(ref, ZCFTypeNumber, "CFNumberGetType")->declared;
}

Boolean CFNumberGetValue(CFNumberRef ref, CFNumberType type, void *valuePtr)
{
    const __CFNumber *number = zcfCast<__CFNumber>(ref, ZCFTypeNumber, "CFNumberGetValue");
    if (!valuePtr)
        zcfMisuse("CFNumberGetValue");
    if (type == kCFNumberDoubleType) {
        const double v = number->asDouble();
        std::memcpy(valuePtr, &v, sizeof v);
        return number->isDouble || static_cast<int64_t>(v) == number->integer;
    }
    if (!is32Bit(type) && !is64Bit(type))
        return false;
    if (!number->isDouble)
        return storeInteger(number->integer, type, valuePtr);
    const double limit = is32Bit(type) ? 2147483648.0 : 9223372036854775808.0;
    const double truncated = std::trunc(number->real);
    const bool fits = std::isfinite(truncated) && truncated >= -limit && truncated < limit;
    storeInteger(fits ? static_cast<int64_t>(truncated) : 0, type, valuePtr);
    return fits && truncated == number->real;
}

} // extern "C"
