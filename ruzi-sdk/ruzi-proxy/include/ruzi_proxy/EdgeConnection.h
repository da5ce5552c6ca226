#pragma once
// Bringing the tunnel up on the current network: an edge is selected by
// racing handshakes, then one edge connection starts: the local proxy's
// listener on 127.0.0.1, the user-space stack and the translation, and the
// five tasks (local proxy loop, receive path, timer, abort wait, supervisor)
// that carry traffic until the first of them ends.
#include "doh/ResolverSettings.h"
#include "net/SocketAddress.h"
#include "net/tcp/TcpListener.h"
#include "rt/Async.h"
#include "rt/Result.h"
#include "ruzi_proxy/ProxyContext.h"
#include "ruzi_proxy/happy_eyeballs/EdgeSelection.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"
#include "signal/Signal.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace ruzi_proxy {

// The fixed waits and services of a started proxy; tests shorten them.
struct ProxySettings {
    EdgeSelectionTimings selection;
    TimerSettings timer;
    proxy::doh::ResolverSettings resolver;
    // After a failed attempt the next one starts after this pause, doubled
    // after every further failure up to the maximum.
    std::chrono::nanoseconds retryPause = std::chrono::seconds(2);
    std::chrono::nanoseconds retryPauseMax = std::chrono::seconds(60);
};

// The local address of the tunnel socket in use, or the error that stopped
// the start (EdgeUnreachable was reported when selection failed). The local
// proxy accepts on `listener`, bound once for the whole start and shared by
// its edge connections one after the other, so its port never changes hands.
urt::Async<urt::Result<urt::net::SocketAddress>> connect_to_edge(
    std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize, urt::signal::Signal connectionEnded,
    urt::signal::Signal abortConnection, std::shared_ptr<urt::net::tcp::TcpListener> listener,
    ProxySettings settings);

}  // namespace ruzi_proxy
