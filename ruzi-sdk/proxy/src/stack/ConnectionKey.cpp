#include "stack/ConnectionKey.h"

#include <string_view>

namespace proxy {

std::size_t ConnectionKeyHash::operator()(const ConnectionKey &key) const
{
    const auto &bytes = key.remote.ip().v6Bytes();
    std::size_t h = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    uint64_t ports = static_cast<uint64_t>(key.localPort) << 17 | static_cast<uint64_t>(key.remote.port()) << 1 |
                     (key.remote.isV6() ? 1u : 0u);
    return h ^ (std::hash<uint64_t>()(ports) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

}  // namespace proxy
