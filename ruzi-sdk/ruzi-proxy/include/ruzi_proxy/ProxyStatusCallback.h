#pragma once
// The host's status callback with its user pointer.
#include "ruzi_proxy/ProxyStatus.h"
#include "ruzi_proxy/ruzi.h"

#include <string_view>

namespace ruzi_proxy {

class ProxyStatusCallback {
public:
    ProxyStatusCallback(RuziStatusCallback callback, void *userData) : callback_(callback), userData_(userData) {}

    // Calls the host on the calling thread; nothing when there is no callback.
    void report(const ProxyStatus &status) const;

private:
    RuziStatusCallback callback_;
    void *userData_;
};

// Hands text to a callback as the SDK's own NUL-terminated copy, cleared and
// freed after the call. A NUL inside the text ends it there.
template <class Call>
void withHostText(std::string_view text, Call call);

}  // namespace ruzi_proxy

#include <algorithm>
#include <cstdlib>
#include <cstring>

template <class Call>
void ruzi_proxy::withHostText(std::string_view text, Call call)
{
    const std::size_t n = std::min(text.size(), text.find('\0'));
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy)
        return;
    std::memcpy(copy, text.data(), n);
    copy[n] = '\0';
    call(static_cast<const char *>(copy));
    copy[0] = '\0';
    std::free(copy);
}
