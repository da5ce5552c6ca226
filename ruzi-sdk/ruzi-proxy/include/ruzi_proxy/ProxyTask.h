#pragma once
// The task a started proxy runs on its "RUZI PROXY" thread.
#include "ruzi_proxy/ProxyContext.h"
#include "rt/Async.h"

#include <cstdint>
#include <memory>

namespace ruzi_proxy {

// Holds the context until the runtime stops. The run loop (connect to the
// edge, serve the local proxy, reconnect) is built on this task.
urt::Async<void> run_proxy_task(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize, uint16_t port);

// The local index of a tunnel started at this wall-clock time: the
// nanoseconds since 1970 modulo 2^32, low 24 bits.
uint32_t localIndexAt(uint64_t seconds, uint32_t nanoseconds);

}  // namespace ruzi_proxy
