#include "ruzi_proxy/tunnel/TunnelStats.h"

#include <bit>
#include <cstdio>

namespace ruzi_proxy {
namespace {

std::string printf2(const char *format, double value, const char *unit)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value, unit);
    return text;
}

} // namespace

std::string format_byte_size(std::uint64_t count)
{
    // The exponent of the smallest power of two that is at least the count.
    int exponent = count <= 1 ? 0 : std::bit_width(count - 1);
    if (exponent < 10)
        return std::to_string(count) + "B";
    static constexpr const char *kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    int unit = exponent < 20 ? 0 : exponent < 30 ? 1 : exponent < 40 ? 2 : 3;
    double scaled = static_cast<double>(count) / static_cast<double>(std::uint64_t{1} << (10 * (unit + 1)));
    return printf2("%.2f%s", scaled, kUnits[unit]);
}

std::string format_tunnel_stats(const wireguard::TunnelStats &stats, std::chrono::system_clock::time_point now)
{
    std::string age = "N/A";
    if (stats.lastHandshake) {
        auto since = now.time_since_epoch() - *stats.lastHandshake;
        auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        float seconds = static_cast<float>(millis < 0 ? 0 : millis) / 1000.0f;
        age = printf2("%.2f%s", seconds, "s");
    }
    std::string latency = stats.rttMs ? std::to_string(*stats.rttMs) + "ms" : "N/A";
    return "Time since handshake: " + age + ", tx: " + format_byte_size(stats.txBytes)
           + ", rx: " + format_byte_size(stats.rxBytes) + ", loss: " + printf2("%.1f%s", stats.loss * 100.0, "%")
           + ", latency: " + latency;
}

} // namespace ruzi_proxy
