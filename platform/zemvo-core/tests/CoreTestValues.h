// Values for calls into the core library in tests and benchmarks: CF
// objects from bytes and text and back, and a releaser for a scope's
// objects. Free of any test framework.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace coretest {

using ByteVector = std::vector<unsigned char>;

inline CFDataRef cfData(const ByteVector &bytes)
{
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

inline CFDataRef cfData(const std::string &text)
{
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(text.data()), static_cast<CFIndex>(text.size()));
}

inline CFStringRef cfString(const std::string &text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

inline ByteVector bytes(CFDataRef d)
{
    if (!d)
        return {};
    return ByteVector(CFDataGetBytePtr(d), CFDataGetBytePtr(d) + CFDataGetLength(d));
}

inline std::string text(CFStringRef s)
{
    if (!s)
        return {};
    char buffer[4096];
    return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? std::string(buffer) : std::string();
}

// Releases every object it was given at the end of the scope.
class Releaser
{
public:
    ~Releaser()
    {
        for (CFTypeRef object : m_objects) {
            if (object)
                CFRelease(object);
        }
    }
    template <class T>
    T operator()(T object)
    {
        m_objects.push_back(object);
        return object;
    }

private:
    std::vector<CFTypeRef> m_objects;
};

}
