#pragma once
// The tasks of one edge connection, on the proxy thread:
//   0 process_proxy_packets  local side (elsewhere)
//   1 process_net_packets    datagrams from the edge into the local side
//   2 timer                  the engine's timers every 300 ms, statistics
//   3 wait_for_abort         ends when the run loop aborts the connection
// and supervise_tunnel, which ends the connection when the first of them
// ends: it cancels the others, reports status 2 and raises connection_ended.
#include "net/udp/UdpSocket.h"
#include "rt/Async.h"
#include "rt/JoinHandle.h"
#include "rt/Result.h"
#include "ruzi_proxy/ProxyContext.h"
#include "signal/Signal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace ruzi_proxy {

using TaskOutcome = urt::Result<void>;
using TaskHandle = urt::rt::JoinHandle<TaskOutcome>;

struct TimerSettings {
    std::chrono::nanoseconds tick = std::chrono::milliseconds(300);
    std::chrono::nanoseconds statsInterval = std::chrono::seconds(120);
};

// Where decapsulated packets go, one batch at a time (the address
// translation). A delivery cannot fail as a whole.
class PacketDelivery {
public:
    virtual ~PacketDelivery() = default;
    virtual urt::Async<void> deliver_packets(std::span<std::uint8_t> batch) = 0;
};

urt::Async<TaskOutcome> timer(std::shared_ptr<ProxyContext> context, urt::net::udp::UdpSocket socket,
                              TimerSettings settings = {});

urt::Async<TaskOutcome> wait_for_abort(urt::signal::Signal abortConnection);

// Never ends with success: a socket error ends it.
urt::Async<TaskOutcome> process_net_packets(std::shared_ptr<ProxyContext> context, urt::net::udp::UdpSocket socket,
                                            std::unique_ptr<PacketDelivery> delivery);

urt::Async<void> supervise_tunnel(TaskHandle proxyPackets, TaskHandle netPackets, TaskHandle timerTask,
                                  TaskHandle abortWatcher, std::shared_ptr<ProxyContext> context,
                                  urt::signal::Signal connectionEnded);

inline constexpr std::size_t kNetReceiveBuffer = 4 * 1024 * 1024;
inline constexpr std::size_t kBatchSize = 2 * 65535;

} // namespace ruzi_proxy
