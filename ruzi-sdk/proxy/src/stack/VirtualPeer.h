#pragma once
// The gateway at the far end of the virtual link. Both routes of the stack
// point at the stack's own addresses, so the stack asks for its own address
// before every remote destination; the peer claims every address asked for
// with its link-layer address 02:00:00:00:00:03.
#include "stack/VirtualDevice.h"

#include <optional>
#include <span>

namespace proxy::VirtualPeer {

// The 42-byte ARP reply to an Ethernet/IPv4 ARP request; nullopt for anything
// else.
std::optional<Frame> answerArp(std::span<const uint8_t> frame);

// The neighbour advertisement (Solicited flag only, with a target link-layer
// address option) answering a neighbour solicitation whose checksum is
// correct; nullopt for any other frame. The option is included because the
// stack learns a neighbour's link-layer address only from it.
std::optional<Frame> answerNeighbourSolicitation(std::span<const uint8_t> frame);

}  // namespace proxy::VirtualPeer
