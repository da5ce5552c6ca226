#pragma once

#include "wireguard/Tunnel.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ruzi_proxy {

// A byte count as short text: "512B", "0.50KiB", "1.00MiB", ... A count
// moves to the next unit once it exceeds half of it.
std::string format_byte_size(std::uint64_t count);

// "Time since handshake: 1.50s, tx: 1.00KiB, rx: 0.50KiB, loss: 25.0%,
// latency: 12ms", with "N/A" before the first handshake and without a
// round-trip time. A handshake later than `now` (clock set back) reads 0.00s.
std::string format_tunnel_stats(const wireguard::TunnelStats &stats, std::chrono::system_clock::time_point now);

} // namespace ruzi_proxy
