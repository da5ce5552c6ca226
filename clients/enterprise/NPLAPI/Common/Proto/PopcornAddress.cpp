#include "PopcornAddress.h"

#include <functional>

size_t PopcornAddressHash::operator()(const PopcornAddress &address) const
{
    const size_t a = std::hash<std::string>{}(address.addressPrimary);
    const size_t b = std::hash<std::string>{}(address.addressSecondary);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}
