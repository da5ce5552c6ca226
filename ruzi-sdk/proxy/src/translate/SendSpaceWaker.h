#pragma once
// Registered on a stack socket: when the socket frees send space or changes
// state it announces (handle, connection) on the proxy loop's wake channel.
// It holds one reference to the socket's slot, which the proxy loop gives
// back when it handles the message.
#include "stack/SocketWaker.h"
#include "translate/ProxyChannels.h"

#include <optional>

namespace proxy {

class SendSpaceWaker final : public SocketWaker {
public:
    SendSpaceWaker(const WakeSender *channel, SocketHandle handle, ConnectionKey key);
    void wake() override;

private:
    std::optional<WakeSender> channel_;
    SocketHandle handle_;
    ConnectionKey key_;
};

}  // namespace proxy
