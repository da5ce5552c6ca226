#pragma once
// What ruzi_proxy_start hands the host: a reference to the context and the
// slot of the started runtime, which stop empties.
#include "rt/RuntimeThread.h"
#include "ruzi_proxy/ProxyContext.h"

#include <memory>
#include <mutex>
#include <optional>

namespace ruzi_proxy {

struct RuntimeSlot {
    std::mutex lock;
    std::optional<urt::rt::RuntimeThread> runtime;
};

// The end of a stop, once the proxy thread has ended: a thread that ended in
// error reports that error first; status 3 follows in every case.
void reportStopped(const ProxyStatusCallback &callback, const urt::Result<void> &threadResult);

}  // namespace ruzi_proxy

struct ProxyHandle {
    std::shared_ptr<ruzi_proxy::ProxyContext> context;
    std::shared_ptr<ruzi_proxy::RuntimeSlot> slot;
    uint16_t localPort = 0;  // the local proxy's, bound before the start returned
};
