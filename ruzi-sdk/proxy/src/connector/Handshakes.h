#pragma once
// The protocol branches of the handshake (one file each), and what they
// share. Log target: "proxy::connector".
#include "connector/ClientConnection.h"
#include "connector/ConnectReply.h"
#include "connector/ProxyConnection.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace proxy::connector {

inline constexpr const char *kLogTarget = "proxy::connector";

using Handshake = urt::Async<urt::Result<ProxyConnection>>;

Handshake socks4(ClientConnection &c);
Handshake socks5(ClientConnection &c);
Handshake httpConnect(ClientConnection &c);

// Sends 05 <code> 00 and fails with invalid data "SOCKS5" (or the write error).
urt::Async<urt::Result<ProxyConnection>> reject_socks5(urt::net::tcp::TcpStream &stream, std::uint8_t code);

// A literal address is used as it is; a name is resolved by DNS over HTTPS,
// again for A records only when DNS64 removed every answer. Empty when
// nothing usable was found.
urt::Async<urt::net::AddressList> resolveTarget(const ClientConnection &c, std::string host);

// Bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string lossyText(std::span<const std::uint8_t> bytes);

urt::IoError invalidData(std::string text);

} // namespace proxy::connector
