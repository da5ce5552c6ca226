#pragma once

#include "connector/ProxyConnection.h"
#include "net/tcp/TcpStream.h"
#include "rt/Async.h"
#include "rt/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace proxy {

// How reaching the destination went.
enum class ConnectOutcome { Succeeded, Refused, Unreachable, Failed };

// The reply a client gets once its destination has answered:
//   SOCKS4: 00 5A (granted) or 00 5B (failed), then six zero bytes;
//   SOCKS5: 05, the reply code (00 success, 05 refused, 04 host
//           unreachable, 01 general failure), 00, then the bound address
//           127.0.0.1 port 0 on success, 0.0.0.0 port 0 on failure;
//   HTTP:   "HTTP/1.1 200 OK" or "HTTP/1.1 502 Bad Gateway", then an empty line.
std::vector<std::uint8_t> connectReplyBytes(ReplyProtocol protocol, ConnectOutcome outcome);

urt::Async<urt::Result<void>> send_connect_reply(urt::net::tcp::TcpStream &stream, ReplyProtocol protocol,
                                                 ConnectOutcome outcome);

// Repeats writes from the first unsent byte until every byte is sent.
urt::Async<urt::Result<void>> write_all(urt::net::tcp::TcpStream &stream, std::span<const std::uint8_t> bytes);

} // namespace proxy
