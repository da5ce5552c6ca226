#pragma once
// What carries the stack's IP packets out of its link: the WireGuard engine
// and the edge socket in the product, a TUN device in the test rig. Called
// by the link output on the stack's thread.
#include "rt/Result.h"

#include <cstdint>
#include <span>

namespace proxy {

class LinkWriter {
public:
    virtual ~LinkWriter() = default;
    // Writes the packets in order, in as few system calls as the link
    // allows. A packet the link cannot take for now is dropped, as a full
    // transmit ring would; an error ends the output.
    virtual urt::Result<void> writeBatch(std::span<const std::span<const uint8_t>> packets) = 0;
};

}  // namespace proxy
