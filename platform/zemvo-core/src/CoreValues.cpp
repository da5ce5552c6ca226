// Status test and value helpers of the interface.
#include "CoreBytes.h"

#include <zemvocore/ZemvoCore.h>

#include <atomic>

using namespace zcore;

namespace {
// One value for the whole process, atomic so that the setter and the getter may run on different
// threads without a lock.
std::atomic<int32_t> productType{0};
}

extern "C" {

int zemvoIsError(int32_t status)
{
    return status != ZEMVO_STATUS_SUCCESS;
}

CFNumberRef numberFromLong(long value)
{
    // CFNumberCreate reads 64 bits through the pointer, so the value is widened first; long has
    // only 32 bits on some platforms.
    int64_t v = value;
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
}

int64_t intFromNumber(CFNumberRef number)
{
    // Stays 0 for a null number, so a caller cannot tell a missing number from a stored 0.
    int64_t v = 0;
    if (number)
        CFNumberGetValue(number, kCFNumberSInt64Type, &v);
    return v;
}

CFStringRef CFGetBase64FromData(CFDataRef data)
{
    return newString(toBase64(bytesOf(data)));
}

CFDataRef CFGetDataFromBase64(CFStringRef text)
{
    Bytes out;
    SecretString utf8 = utf8Of(text);
    if (!fromBase64(std::string_view(utf8.data(), utf8.size()), out))
        return nullptr;
    return newData(out);
}

CFStringRef dataToHex(CFDataRef data)
{
    return newString(toHex(bytesOf(data)));
}

const char *zemvoIdentifierSalt(void)
{
    return ZEMVO_IDENTIFIER_SALT;
}

void zemvoProductSetProductType(int32_t type)
{
    productType.store(type);
}

int32_t zemvoProductGetProductType(void)
{
    return productType.load();
}

}
