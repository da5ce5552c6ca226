#include "log/Log.h"
#include "rt/Fatal.h"
#include "rt/win/Timer.h"
#include "ruzi_proxy/tunnel/TunnelStats.h"
#include "ruzi_proxy/tunnel/TunnelTasks.h"
#include "wireguard/ReservedBytes.h"

#include <vector>

namespace ruzi_proxy {

urt::Async<TaskOutcome> timer(std::shared_ptr<ProxyContext> context, urt::net::udp::UdpSocket socket,
                              TimerSettings settings)
{
    std::vector<std::uint8_t> out(65535);
    auto lastStats = std::chrono::steady_clock::now();
    for (;;) {
        {
            urt::rt::win::Timer tick = urt::rt::win::Timer::after(settings.tick);
            co_await tick;
        }
        auto now = std::chrono::steady_clock::now();
        if (now - lastStats >= settings.statsInterval) {
            // Built only when it is written.
            if (urt::log::enabled(urt::log::Level::Info))
                urt::log::write(urt::log::Level::Info, "ruzi_proxy",
                                "RUZI stats: "
                                    + format_tunnel_stats(context->tunnel->stats(), std::chrono::system_clock::now()));
            lastStats = now;
        }
        wireguard::TunnelResult r = context->tunnel->updateTimers(out);
        switch (r.action) {
        case wireguard::Action::Done:
            break;
        case wireguard::Action::WriteToNetwork: {
            wireguard::writeReservedBytes(r.packet, context->routingId);
            urt::Result<std::size_t> sent = co_await socket.send(r.packet);
            if (!sent)
                co_return sent.error();
            break;
        }
        case wireguard::Action::Error:
            co_return urt::IoError::withMessage(urt::IoError::Kind::Other,
                                                "WireGuard timer error: " + std::string(wireguard::errorName(r.error)));
        default:
            urt::fatal("the WireGuard timer update gave a packet for the tunnel");
        }
    }
}

urt::Async<TaskOutcome> wait_for_abort(urt::signal::Signal abortConnection)
{
    co_await abortConnection.wait();
    co_return TaskOutcome();
}

} // namespace ruzi_proxy
