#include "loop/Proxy.h"

#include <array>

namespace proxy {

namespace {

// Ready when the relay socket has a datagram (0) or the control connection
// is readable, closed or failed (1). Both waits consume nothing.
struct RelayOrControl {
    UdpSocket::Recv relay;
    TcpStream::Read control;
    urt::Poll<int> poll(urt::Context &cx)
    {
        if (relay.poll(cx))
            return 0;
        if (control.poll(cx))
            return 1;
        return std::nullopt;
    }
};

}  // namespace

urt::Async<RelayReady> relay_ready(RelayEntry entry)
{
    co_return RelayReady{std::move(entry), false};
}

urt::Async<RelayReady> wait_relay_readable(RelayEntry entry)
{
    std::array<uint8_t, 512> discard{};
    for (;;) {
        RelayOrControl either{entry.relay.recv(std::span<uint8_t>()), entry.control.read(std::span<uint8_t>())};
        int which = co_await either;
        if (which == 0)
            co_return RelayReady{std::move(entry), false};
        // The client may not send anything more on the control connection;
        // what it does send is dropped. Its end ends the association.
        for (;;) {
            urt::Result<std::size_t> read = entry.control.tryRead(discard);
            if (read && *read > 0)
                continue;
            if (!read && read.error().kind() == urt::IoError::Kind::WouldBlock)
                break;
            co_return RelayReady{std::move(entry), true};
        }
    }
}

}  // namespace proxy
