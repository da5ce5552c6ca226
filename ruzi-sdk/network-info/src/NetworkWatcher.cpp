/*
 * Keeps the shared network information current: a coroutine reads it at the start and again after
 * each reported address change, and raises a signal when the interfaces differ.
 */
#include "network_info/NetworkWatcher.h"

#include "log/Log.h"
#include "network_info/ChangeNotifier.h"

namespace network_info {

namespace {
constexpr std::string_view Target = "ruzi_proxy";
}

urt::Async<void> network_watcher(std::shared_ptr<SharedNetworkInfo> shared, urt::signal::Signal networkChanged,
                                 SystemPaths paths)
{
    NetworkInfo last = shared->get();
    // Created before the first read, so a change that arrives during a read stays pending and
    // completes the next wait at once.
    auto created = ChangeNotifier::create();
    if (auto *error = std::get_if<IpHelperError>(&created)) {
        // Without notifications the proxy keeps the information it has.
        urt::log::write(urt::log::Level::Error, Target, "Cannot watch network changes: " + error->debug());
        co_return;
    }
    ChangeNotifier notifier = std::move(std::get<ChangeNotifier>(created));
    for (;;) {
        auto collected = select_network_interface(paths);
        if (auto *current = std::get_if<NetworkInfo>(&collected)) {
            if (!current->sameInterfaces(last)) {
                // Copied before the move below empties *current. The shared value is set before
                // the signal, so a woken listener finds the new data.
                last = *current;
                shared->set(std::move(*current));
                networkChanged.raise();
            }
        } else {
            urt::log::write(urt::log::Level::Warn, Target, "Cannot read the network information after a change");
        }
        auto changed = notifier.wait();
        co_await changed;
    }
}

}  // namespace network_info
