#pragma once

#include "connector/ClientConnection.h"
#include "connector/ProxyConnection.h"
#include "doh/ResolverSettings.h"
#include "net/SocketAddress.h"
#include "net/tcp/TcpStream.h"
#include "rt/Async.h"
#include "rt/Result.h"

namespace proxy {

// The handshake of one accepted client: SOCKS4 (CONNECT to an IPv4
// address), SOCKS5 (CONNECT and UDP ASSOCIATE) or HTTP CONNECT, recognised
// by the first byte. With credentials, SOCKS5 asks for them (user/password)
// and HTTP CONNECT for Basic authorization; SOCKS4, which cannot carry a
// password, is refused. Host names are resolved by
// DNS over HTTPS. The connection is never opened here: a TCP result still
// owes the client its reply (send_connect_reply). On failure the client
// gets only the bytes its protocol's refusal sends, and the stream closes.
urt::Async<urt::Result<ProxyConnection>> proxy_connect_client(connector::ClientConnection connection);

// The per-client task: detects DNS64, then runs the handshake.
urt::Async<urt::Result<ProxyConnection>> handle_proxy_client(urt::net::tcp::TcpStream stream,
                                                             urt::net::SocketAddress clientAddress,
                                                             doh::ResolverSettings resolver,
                                                             connector::SharedCredentials credentials);

} // namespace proxy
