#include "stack/ProcessEthernetPacket.h"

#include "packet/IpPacket.h"
#include "stack/VirtualPeer.h"
#include "stack/ProxyLog.h"

#include <algorithm>

namespace proxy {

namespace {

constexpr std::size_t kEth = VirtualDevice::kEthernetHeaderLength;

// Handles one frame the stack sent. Returns the IP packet's length when it
// was copied out for the tunnel.
std::optional<std::size_t> takeFrame(NetStack &stack, const Frame &frame, std::span<uint8_t> buffer)
{
    if (frame.size() < kEth) {
        logProxy(urt::log::Level::Error, [] { return "Invalid ethernet packet truncated packet"; });
        return std::nullopt;
    }
    uint16_t type = packet::readBigEndian16(&frame[12]);
    bool ipv6 = type == 0x86dd;
    bool icmpv6 = ipv6 && frame.size() > 20 && frame[20] == packet::kProtocolIcmpv6;
    if (type == 0x0800 || (ipv6 && !icmpv6)) {
        std::size_t length = frame.size() - kEth;
        if (length > buffer.size())
            return std::nullopt;
        std::copy(frame.begin() + kEth, frame.end(), buffer.begin());
        return length;
    }
    std::optional<Frame> answer;
    if (type == 0x0806)
        answer = VirtualPeer::answerArp(frame);
    else if (icmpv6)
        answer = VirtualPeer::answerNeighbourSolicitation(frame);
    if (answer)
        stack.device().receive(std::move(*answer));
    stack.poll();
    return std::nullopt;
}

}  // namespace

EthernetOutput processEthernetPacket(NetStack &stack, std::span<uint8_t> buffer)
{
    auto guard = stack.lock();
    for (;;) {
        while (std::optional<Frame> frame = stack.device().takeTransmitted()) {
            if (std::optional<std::size_t> length = takeFrame(stack, *frame, buffer))
                return EthernetPacket{*length};
        }
        std::optional<std::chrono::milliseconds> delay = stack.nextPollDelay();
        if (!delay)
            return EthernetIdle{std::nullopt};
        if (delay->count() > 0)
            return EthernetIdle{std::chrono::nanoseconds(*delay)};
        // Due now: the timers may have queued frames (a retransmission).
        stack.poll();
        if (!stack.device().hasTransmitted()) {
            delay = stack.nextPollDelay();
            if (!delay || delay->count() > 0)
                return EthernetIdle{delay ? std::optional<std::chrono::nanoseconds>(*delay) : std::nullopt};
        }
    }
}

}  // namespace proxy
