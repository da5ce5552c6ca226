#pragma once
// The proxy loop's side of a proxied TCP connection: opening its stack
// socket, and copying what the client sends into the stack socket whenever
// send space frees up or the client has something to read.
#include "stack/NetStack.h"
#include "translate/ProxyChannels.h"

namespace proxy {

// Opens the stack socket for an accepted client. Between the connect and the
// socket's insertion the client goes into `clients` and is announced to the
// Nat. A refused connect releases the client and registers nothing.
urt::Result<SocketHandle> openTcp(NetStack &stack, TcpStream client, const ConnectionKey &key,
                                  std::size_t bufferSize, const WakeSender &wake, ClientMap &clients,
                                  const NewSocketSender &newSockets);

// Stack locked. Moves what the client has now into the socket's send buffer.
// A full buffer parks the client in `clients` until the socket's send-space
// waker fires; a client with nothing to read goes into `waits`. Errors:
// "Socket closed" (the socket may not send), "End of file" (the client closed
// its sending side; the socket then sends its FIN), or the client's read error.
urt::Result<void> copyClientToStack(TcpStream client, SocketHandle handle, NetStack &stack, const ConnectionKey &key,
                                    const WakeSender *wake, ReadinessWaits &waits, ClientMap &clients);

// Completes when the client has data, has closed or has failed; consumes
// nothing. Destroying it cancels the wait and releases the client.
urt::Async<ReadyClient> waitClientReadable(TcpStream client, ConnectionKey key);

// Takes the lock. A send-space wake message: gives back the waker's slot
// reference and copies from the client parked for that connection, if any.
void handleSendSpaceWake(NetStack &stack, const WakeMessage &message, const WakeSender *wake,
                         ReadinessWaits &waits, ClientMap &clients);
// Takes the lock. A finished readiness wait: copies again while the
// connection still has a stack socket, else releases the client.
void handleClientReady(NetStack &stack, ReadyClient ready, const WakeSender *wake, ReadinessWaits &waits,
                       ClientMap &clients);

}  // namespace proxy
