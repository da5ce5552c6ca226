#include "stack/VirtualDevice.h"

#include "packet/IpPacket.h"
#include "packet/TcpHeader.h"

#include <algorithm>
#include <span>

namespace proxy {

namespace {

using packet::IpPacket;
using packet::TcpHeader;

struct PureAck {
    IpPacket ip;
    TcpHeader tcp;
};

// A TCP segment that only acknowledges: the ACK flag alone and no data.
std::optional<PureAck> pureAck(const Frame &frame)
{
    if (frame.size() <= VirtualDevice::kEthernetHeaderLength)
        return std::nullopt;
    auto ip = IpPacket::parse(std::span<const uint8_t>(frame).subspan(VirtualDevice::kEthernetHeaderLength));
    if (!ip || ip->protocol() != packet::kProtocolTcp)
        return std::nullopt;
    auto tcp = TcpHeader::parse(ip->payload());
    if (!tcp || tcp->flags() != TcpHeader::Ack || tcp->headerLength() != ip->payload().size())
        return std::nullopt;
    return PureAck{*ip, *tcp};
}

// Whether `newer` makes `older`, queued just before it, worthless: both pure
// ACKs of one connection at the same sequence number, the newer one
// acknowledging more. An ACK that repeats the acknowledgement (a duplicate,
// which tells the sender of a loss, or a window update) is kept.
bool supersedes(const Frame &newer, const Frame &older)
{
    std::optional<PureAck> n = pureAck(newer);
    if (!n)
        return false;
    std::optional<PureAck> o = pureAck(older);
    return o && n->ip.source() == o->ip.source() && n->ip.destination() == o->ip.destination() &&
           n->tcp.sourcePort() == o->tcp.sourcePort() && n->tcp.destinationPort() == o->tcp.destinationPort() &&
           n->tcp.sequence() == o->tcp.sequence() &&
           static_cast<int32_t>(n->tcp.acknowledgment() - o->tcp.acknowledgment()) > 0;
}

}  // namespace

void VirtualDevice::transmit(Frame frame)
{
    // The stack acknowledges every second segment as it takes a batch in;
    // only the last of a run of such ACKs still says anything new, so it
    // takes the place of the one before it that nothing has sent yet.
    if (!transmitQueue_.empty() && supersedes(frame, transmitQueue_.back()))
        transmitQueue_.back() = std::move(frame);
    else
        transmitQueue_.push_back(std::move(frame));
    wake_.raise();
}

std::optional<Frame> VirtualDevice::takeTransmitted()
{
    if (transmitQueue_.empty())
        return std::nullopt;
    Frame frame = std::move(transmitQueue_.front());
    transmitQueue_.pop_front();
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
