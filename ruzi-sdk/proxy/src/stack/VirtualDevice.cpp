#include "stack/VirtualDevice.h"

#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"

#include <algorithm>
#include <span>

namespace proxy {

namespace {

using packet::IpPacket;
using packet::TcpHeader;

// The largest pure ACK: IPv4 header and TCP header both with all their
// options. Anything longer carries data and is never parsed here.
constexpr std::size_t kLongestPureAck = VirtualDevice::kEthernetHeaderLength + 60 + 60;

}  // namespace

// A TCP segment that only acknowledges: the ACK flag alone and no data.
std::optional<VirtualDevice::PureAck> VirtualDevice::pureAck(const Frame &frame)
{
    if (frame.size() <= kEthernetHeaderLength || frame.size() > kLongestPureAck)
        return std::nullopt;
    auto ip = IpPacket::parse(std::span<const uint8_t>(frame).subspan(kEthernetHeaderLength));
    if (!ip || ip->protocol() != packet::kProtocolTcp)
        return std::nullopt;
    auto tcp = TcpHeader::parse(ip->payload());
    if (!tcp || tcp->flags() != TcpHeader::Ack || tcp->headerLength() != ip->payload().size())
        return std::nullopt;
    return PureAck{ip->source(), ip->destination(), tcp->sourcePort(), tcp->destinationPort(), tcp->sequence(),
                   tcp->acknowledgment()};
}

// Whether `newer` makes `older`, queued just before it, worthless: both pure
// ACKs of one connection at the same sequence number, the newer one
// acknowledging more. An ACK that repeats the acknowledgement (a duplicate,
// which tells the sender of a loss, or a window update) is kept.
bool VirtualDevice::PureAck::supersedes(const PureAck &older) const
{
    return source == older.source && destination == older.destination && sourcePort == older.sourcePort &&
           destinationPort == older.destinationPort && sequence == older.sequence &&
           static_cast<int32_t>(acknowledgment - older.acknowledgment) > 0;
}

void VirtualDevice::transmit(Frame frame)
{
    // The stack acknowledges every second segment as it takes a batch in;
    // only the last of a run of such ACKs still says anything new, so it
    // takes the place of the one before it that nothing has sent yet. The
    // last queued frame's ACK is kept parsed, so each frame is read once.
    std::optional<PureAck> ack = pureAck(frame);
    if (ack && lastAck_ && !transmitQueue_.empty() && ack->supersedes(*lastAck_))
        transmitQueue_.back() = std::move(frame);
    else
        transmitQueue_.push_back(std::move(frame));
    lastAck_ = std::move(ack);
    wake_.raise();
}

std::optional<Frame> VirtualDevice::takeTransmitted()
{
    if (transmitQueue_.empty())
        return std::nullopt;
    Frame frame = std::move(transmitQueue_.front());
    transmitQueue_.pop_front();
    if (transmitQueue_.empty())
        lastAck_.reset();  // it has left: nothing may take its place
    return frame;
}

std::optional<Frame> VirtualDevice::takeReceived()
{
    if (receiveQueue_.empty())
        return std::nullopt;
    Frame frame = std::move(receiveQueue_.front());
    receiveQueue_.pop_front();
    return frame;
}

void VirtualDevice::writeInboundHeader(uint8_t *out, int ipVersion)
{
    std::copy(kStackMac.begin(), kStackMac.end(), out);
    std::copy(kPeerMac.begin(), kPeerMac.end(), out + 6);
    out[12] = ipVersion == 6 ? 0x86 : 0x08;
    out[13] = ipVersion == 6 ? 0xdd : 0x00;
}

}  // namespace proxy
