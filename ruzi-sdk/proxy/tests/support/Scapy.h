#pragma once
// Runs tests/support/scapy_tool.py (Debian's python3 with scapy), the
// independent encoder and decoder of the packet tests.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace proxy::test {

// The tool's output lines, each split at "|".
std::vector<std::vector<std::string>> scapy(const std::string &command, const std::string &input = {});
// "a=1,b=x" as a map.
std::map<std::string, std::string> fields(const std::string &pairs);

std::vector<uint8_t> fromHex(std::string_view hex);
std::string toHex(std::span<const uint8_t> bytes);

}  // namespace proxy::test
