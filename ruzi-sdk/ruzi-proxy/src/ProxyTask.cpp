#include "ruzi_proxy/ProxyTask.h"

#include "log/Log.h"
#include "network_info/NetworkInfo.h"
#include "network_info/NetworkWatcher.h"
#include "rt/Spawn.h"
#include "rt/win/Timer.h"
#include "signal/Signal.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace ruzi_proxy {

namespace {

using network_info::NetworkInfo;
using urt::net::SocketAddress;

enum class CycleEvent { NetworkChanged, ConnectionEnded, RetryDue };

// Both signals and, while disconnected after a failure, the retry pause.
struct CycleEvents {
    urt::signal::Signal::Wait changed;
    urt::signal::Signal::Wait ended;
    std::optional<urt::rt::win::Timer> &retry;
    urt::Poll<CycleEvent> poll(urt::Context &cx)
    {
        if (changed.poll(cx))
            return CycleEvent::NetworkChanged;
        if (ended.poll(cx))
            return CycleEvent::ConnectionEnded;
        if (retry && retry->poll(cx))
            return CycleEvent::RetryDue;
        return std::nullopt;
    }
};

// A failed collection keeps the last information the watcher stored.
NetworkInfo collect(const ProxyContext &context)
{
    auto collected = network_info::select_network_interface();
    if (auto *info = std::get_if<NetworkInfo>(&collected))
        return std::move(*info);
    if (context.networkInfo)
        return context.networkInfo->get();
    return {};
}

// Whether the tunnel socket's address is still its family's interface address.
bool addressStillValid(const NetworkInfo &info, const SocketAddress &local)
{
    const std::optional<network_info::InterfaceInfo> &chosen = local.ip().isV4() ? info.ipv4 : info.ipv6;
    return chosen && chosen->address == local.ip();
}

std::mutex g_settingsLock;
ProxySettings g_settings;  // guarded by g_settingsLock

}  // namespace

void setProxySettings(ProxySettings settings)
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_settings = std::move(settings);
}

ProxySettings proxySettings()
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    return g_settings;
}

urt::Async<void> run_proxy_task(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                                urt::net::tcp::TcpListener listener, ProxySettings settings)
{
    co_await run_proxy(std::move(context), stackBufferSize,
                       std::make_shared<urt::net::tcp::TcpListener>(std::move(listener)), std::move(settings));
}

urt::Async<void> run_proxy(std::shared_ptr<ProxyContext> context, uint64_t stackBufferSize,
                           std::shared_ptr<urt::net::tcp::TcpListener> listener, ProxySettings settings)
{
    urt::signal::Signal networkChanged = urt::signal::Signal::create();
    urt::signal::Signal connectionEnded = urt::signal::Signal::create();
    std::chrono::nanoseconds pause = settings.retryPause;
    for (;;) {
        context->statusCallback.report(ProxyStatus::of(StatusCode::Connecting));
        urt::signal::Signal abortConnection = urt::signal::Signal::create();
        urt::signal::Signal abortClone = abortConnection.clone();
        std::optional<decltype(urt::rt::spawn(network_info::network_watcher(context->networkInfo, networkChanged.clone())))> watcher;
        if (context->networkInfo)
            watcher.emplace(urt::rt::spawn(network_info::network_watcher(context->networkInfo, networkChanged.clone())));
        NetworkInfo info = collect(*context);
        std::optional<SocketAddress> connected;
        std::optional<urt::rt::win::Timer> retry;
        if (!info.ipv4 && !info.ipv6) {
            context->statusCallback.report(ProxyStatus::of(StatusCode::NoNetwork));
        } else {
            urt::Result<SocketAddress> result = co_await connect_to_edge(
                context, stackBufferSize, connectionEnded.clone(), std::move(abortConnection), listener, settings);
            if (result) {
                context->statusCallback.report(ProxyStatus::of(StatusCode::Connected));
                connected = *result;
                pause = settings.retryPause;
            } else {
                context->statusCallback.report(ProxyStatus::failure(result.error()));
                // Retried while the proxy runs, each pause longer than the last.
                retry.emplace(urt::rt::win::Timer::after(pause));
                pause = std::min(pause * 2, settings.retryPauseMax);
            }
        }
        for (;;) {
            CycleEvents events{networkChanged.wait(), connectionEnded.wait(), retry};
            CycleEvent event = co_await events;
            if (event == CycleEvent::ConnectionEnded) {
                context->statusCallback.report(ProxyStatus::of(StatusCode::Disconnected));
                break;
            }
            if (event == CycleEvent::RetryDue)
                break;
            NetworkInfo now = collect(*context);
            if (urt::log::enabled(urt::log::Level::Debug))
                urt::log::write(urt::log::Level::Debug, "ruzi_proxy",
                                "Network changed: V4:" + network_info::describe(now.ipv4)
                                    + "; V6:" + network_info::describe(now.ipv6));
            if (!connected)
                break;
            if (!addressStillValid(now, *connected))
                abortClone.raise();
        }
        if (watcher)
            std::move(*watcher).cancel();
    }
}

uint32_t localIndexAt(uint64_t seconds, uint32_t nanoseconds)
{
    const uint64_t total = seconds * 1000000000ull + nanoseconds;  // wraps as the 64-bit sum does
    return static_cast<uint32_t>(total % (1ull << 32)) & 0xFFFFFF;
}

}  // namespace ruzi_proxy
