#pragma once
// Takes the stack's next outgoing IP packet off the virtual link. ARP
// requests and neighbour solicitations are answered by the virtual peer and
// every ICMPv6 message of the stack stays on the link; IPv4 and other IPv6
// packets are copied out without their Ethernet header.
#include "stack/NetStack.h"

#include <chrono>
#include <optional>
#include <span>
#include <variant>

namespace proxy {

struct EthernetPacket {
    std::size_t length;  // bytes at the start of the caller's buffer
};
struct EthernetIdle {
    std::optional<std::chrono::nanoseconds> delay;  // poll again after it; nullopt: no deadline
};
using EthernetOutput = std::variant<EthernetPacket, EthernetIdle>;

// Takes the stack's lock. The buffer must hold the largest packet the stack
// emits (the proxy loop passes 65,535 bytes); a larger frame is dropped.
EthernetOutput processEthernetPacket(NetStack &stack, std::span<uint8_t> buffer);

}  // namespace proxy
