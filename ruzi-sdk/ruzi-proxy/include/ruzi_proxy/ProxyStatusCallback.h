#pragma once
// The host's status callback with its user pointer.
#include "ruzi_proxy/ProxyStatus.h"
#include "ruzi_proxy/ruzi.h"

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

}  // namespace ruzi_proxy
