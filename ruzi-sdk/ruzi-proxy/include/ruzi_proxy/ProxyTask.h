#pragma once
// The task a started proxy runs on its "RUZI PROXY" thread: the run loop.
// Each cycle reports status 0, starts a network watcher, collects the
// network information and connects to the edge (status 1), or reports 4 (no
// usable network) or the failure (2 with its text). It then waits: an ended
// edge connection (status 2) starts the next cycle at once; a network change
// aborts the connection only when the tunnel socket's address is no longer
// the address of its family's interface; while disconnected, a change or
// the retry pause (growing after each failure) starts the next cycle.
#include "ruzi_proxy/EdgeConnection.h"
#include "ruzi_proxy/ProxyContext.h"
#include "rt/Async.h"

#include <cstdint>
#include <memory>

namespace ruzi_proxy {

// The listener is the local proxy's, already bound; the task owns it from
// here on (it closes on the proxy thread, with the task).
urt::Async<void> run_proxy_task(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                                urt::net::tcp::TcpListener listener, ProxySettings settings = {});
urt::Async<void> run_proxy(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                           std::shared_ptr<urt::net::tcp::TcpListener> listener, ProxySettings settings);

// The settings every later ruzi_proxy_start uses (the product's by default).
void setProxySettings(ProxySettings settings);
ProxySettings proxySettings();

// The local index of a tunnel started at this wall-clock time: the
// nanoseconds since 1970 modulo 2^32, low 24 bits.
uint32_t localIndexAt(uint64_t seconds, uint32_t nanoseconds);

}  // namespace ruzi_proxy
