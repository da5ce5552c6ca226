#pragma once
// The virtual Ethernet link between the user-space stack and the tunnel: two
// frame queues and the wake-up signal of the proxy loop. Frames the stack
// transmits raise the signal; frames put into the receive queue do not (whoever
// puts them there polls the stack itself). Used under the stack's lock only,
// except the signal, which may be raised from anywhere.
#include "net/SocketAddress.h"
#include "signal/Signal.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace proxy {

using MacAddress = std::array<uint8_t, 6>;
using Frame = std::vector<uint8_t>;

class VirtualDevice {
public:
    static constexpr MacAddress kStackMac{0x02, 0, 0, 0, 0, 0x02};
    static constexpr MacAddress kPeerMac{0x02, 0, 0, 0, 0, 0x03};
    static constexpr uint16_t kMtu = 1280;
    static constexpr std::size_t kEthernetHeaderLength = 14;

    explicit VirtualDevice(urt::signal::Signal wake) : wake_(std::move(wake)) {}

    // The stack's output: queued and announced.
    void transmit(Frame frame);
    std::optional<Frame> takeTransmitted();
    bool hasTransmitted() const { return !transmitQueue_.empty(); }

    // Input for the stack: tunnel packets and the virtual peer's answers.
    void receive(Frame frame) { receiveQueue_.push_back(std::move(frame)); }
    std::optional<Frame> takeReceived();

    // The Ethernet header of a frame fed to the stack, for an IP packet of
    // the given version, written into out[0 .. 14).
    static void writeInboundHeader(uint8_t *out, int ipVersion);

private:
    // What a pure ACK says, for folding a run of them.
    struct PureAck {
        urt::net::IpAddress source;
        urt::net::IpAddress destination;
        uint16_t sourcePort;
        uint16_t destinationPort;
        uint32_t sequence;
        uint32_t acknowledgment;
        bool supersedes(const PureAck &older) const;
    };
    static std::optional<PureAck> pureAck(const Frame &frame);

    urt::signal::Signal wake_;
    std::deque<Frame> transmitQueue_;
    std::deque<Frame> receiveQueue_;
    std::optional<PureAck> lastAck_;  // the last queued frame's, when it is a pure ACK
};

}  // namespace proxy
