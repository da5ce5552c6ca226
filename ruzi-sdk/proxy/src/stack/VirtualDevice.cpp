#include "stack/VirtualDevice.h"

#include <algorithm>

namespace proxy {

void VirtualDevice::transmit(Frame frame)
{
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
