#pragma once
#include "network_info/NetworkInfo.h"

#include <mutex>

namespace network_info {

// A NetworkInfo shared between threads (the proxy's context, the watcher).
class SharedNetworkInfo {
public:
    explicit SharedNetworkInfo(NetworkInfo info) : info_(std::move(info)) {}
    NetworkInfo get() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return info_;
    }
    void set(NetworkInfo info)
    {
        std::lock_guard<std::mutex> g(lock_);
        info_ = std::move(info);
    }

private:
    mutable std::mutex lock_;
    NetworkInfo info_;
};

}  // namespace network_info
