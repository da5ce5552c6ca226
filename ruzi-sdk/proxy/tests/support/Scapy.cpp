#include "support/Scapy.h"

#include "RunTool.h"

#include <cstdlib>
#include <sstream>

namespace proxy::test {

namespace {

std::vector<std::string> split(const std::string &line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!line.empty() && line.back() == separator)
        parts.emplace_back();
    return parts;
}

}  // namespace

std::vector<std::vector<std::string>> scapy(const std::string &command, const std::string &input)
{
    const char *source = std::getenv("ZEMVO_SOURCE_DIR");
    std::string script = std::string(source ? source : ".") + "/ruzi-sdk/proxy/tests/support/scapy_tool.py";
    std::string out = testsupport::runTool(
        testsupport::python3() + " " + testsupport::shellQuote(script) + " " + command, input);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(split(line, '|'));
    return lines;
}

std::map<std::string, std::string> fields(const std::string &pairs)
{
    std::map<std::string, std::string> out;
    for (const std::string &pair : split(pairs, ',')) {
        auto eq = pair.find('=');
        if (eq != std::string::npos)
            out[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return out;
}

std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string toHex(std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace proxy::test
