#pragma once
// The task that keeps a proxy's network information current: after every
// address change it collects the information again and, when the chosen IPv4
// or IPv6 interface differs from the last known one, stores it and raises
// the network-change signal. Runs until its runtime destroys it.
#include "network_info/SharedNetworkInfo.h"
#include "rt/Async.h"
#include "signal/Signal.h"

#include <memory>

namespace network_info {

urt::Async<void> network_watcher(std::shared_ptr<SharedNetworkInfo> shared, urt::signal::Signal networkChanged,
                                 SystemPaths paths = {});

}  // namespace network_info
