#pragma once

// Marks the classes every HTTPS connection of the client goes through.
class ZemvoNetworkBase
{
public:
    virtual ~ZemvoNetworkBase() = default;
};
