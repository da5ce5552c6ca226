#pragma once

#include <cstddef>
#include <string>

// The pair of hub addresses ("host:port", as the call start gave them;
// either may be empty) that keys a conference-hub connection.
struct PopcornAddress
{
    std::string addressPrimary;
    std::string addressSecondary;

    bool operator==(const PopcornAddress &other) const = default;
};

struct PopcornAddressHash
{
    size_t operator()(const PopcornAddress &address) const;
};
