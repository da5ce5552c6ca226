#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace https_client {

// A parse of the bytes received so far as a response head: complete (its
// length up to and including the empty line, status and fields), incomplete
// (more bytes may complete it), or malformed (with the reason).
struct ResponseHead {
    enum class State { Complete, Incomplete, Malformed };

    static constexpr std::size_t kMaxFields = 64;

    State state = State::Incomplete;
    std::size_t length = 0;
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string error;

    // Status line "HTTP/1.x NNN reason", then "name: value" lines, each
    // ended by CR LF. Field names are tokens, values have no control
    // characters but tab; folded lines and more than 64 fields are malformed.
    static ResponseHead parse(std::span<const std::uint8_t> bytes);
};

} // namespace https_client
