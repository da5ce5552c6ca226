#pragma once
// Texts the SDK hands to the host's callbacks: its own NUL-terminated copy,
// valid during the call, cleared and freed right after. A NUL inside the
// text ends it there.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ruzi_proxy {

template <class Call>
void withHostText(std::string_view text, Call call)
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

}  // namespace ruzi_proxy
