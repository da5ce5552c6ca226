#pragma once
// The SDK's logging facade: a process-wide level filter and one sink. Lines
// carry a level and a target naming the module ("ruzi_proxy",
// "network_info::win", ...). Callers test `enabled` before formatting.
// Nothing is written until a sink is installed (the entry points install the
// file logger).
#include <cstdint>
#include <memory>
#include <string_view>

namespace urt::log {

enum class Level : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};

void setMaxLevel(Level level);
Level maxLevel();
inline bool enabled(Level level)
{
    return level != Level::Off && static_cast<uint8_t>(level) <= static_cast<uint8_t>(maxLevel());
}

// Replaces the sink; the one before is released once no line uses it.
void setSink(std::shared_ptr<Sink> sink);
bool hasSink();

// Writes the line when its level passes the filter and a sink is installed.
void write(Level level, std::string_view target, std::string_view message);

}  // namespace urt::log
