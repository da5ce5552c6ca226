#include "connector/ConnectReply.h"

#include <string_view>

namespace proxy {

std::vector<std::uint8_t> connectReplyBytes(ReplyProtocol protocol, ConnectOutcome outcome)
{
    const bool ok = outcome == ConnectOutcome::Succeeded;
    switch (protocol) {
    case ReplyProtocol::Socks4:
        return {0x00, static_cast<std::uint8_t>(ok ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
    case ReplyProtocol::Socks5: {
        std::uint8_t code = outcome == ConnectOutcome::Succeeded    ? 0x00
                            : outcome == ConnectOutcome::Refused     ? 0x05
                            : outcome == ConnectOutcome::Unreachable ? 0x04
                                                                     : 0x01;
        if (ok)
            return {0x05, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x00};
        return {0x05, code, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    }
    case ReplyProtocol::HttpConnect: {
        std::string_view text = ok ? "HTTP/1.1 200 OK\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        return {text.begin(), text.end()};
    }
    }
    return {};
}

urt::Async<urt::Result<void>> write_all(urt::net::tcp::TcpStream &stream, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        urt::Result<std::size_t> n = co_await stream.write(bytes);
        if (!n)
            co_return n.error();
        if (n.value() == 0)
            co_return urt::IoError::withMessage(urt::IoError::Kind::Other, "failed to write whole buffer");
        bytes = bytes.subspan(n.value());
    }
    co_return urt::Result<void>();
}

urt::Async<urt::Result<void>> send_connect_reply(urt::net::tcp::TcpStream &stream, ReplyProtocol protocol,
                                                 ConnectOutcome outcome)
{
    std::vector<std::uint8_t> bytes = connectReplyBytes(protocol, outcome);
    co_return co_await write_all(stream, bytes);
}

} // namespace proxy
