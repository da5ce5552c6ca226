#include "translate/SendSpaceWaker.h"

namespace proxy {

SendSpaceWaker::SendSpaceWaker(const WakeSender *channel, SocketHandle handle, ConnectionKey key)
    : handle_(handle), key_(std::move(key))
{
    if (channel)
        channel_.emplace(channel->clone());
}

void SendSpaceWaker::wake()
{
    if (channel_)
        channel_->send(WakeMessage{handle_, key_});
}

}  // namespace proxy
