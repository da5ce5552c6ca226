#include "translate/ClientToStack.h"

#include "stack/ProxyLog.h"
#include "translate/SendSpaceWaker.h"

#include <algorithm>

namespace proxy {

namespace {

using Shutdown = urt::net::os::Socket::Shutdown;
using urt::IoError;

IoError otherError(const char *message) { return IoError::withMessage(IoError::Kind::Other, message); }

void park(ClientMap &clients, const ConnectionKey &key, TcpStream client)
{
    clients.insert_or_assign(key, std::move(client));
}

}  // namespace

urt::Result<SocketHandle> openTcp(NetStack &stack, TcpStream client, const ConnectionKey &key,
                                  std::size_t bufferSize, const WakeSender &wake, ClientMap &clients,
                                  const NewSocketSender &newSockets)
{
    return stack.openTcp(
        key, bufferSize, [&](SocketHandle handle) { return std::make_unique<SendSpaceWaker>(&wake, handle, key); },
        [&] {
            park(clients, key, client.share());
            newSockets.send(NewSocket::ofTcp(key, std::move(client)));  // refused: dropped with its reference
        });
}

urt::Result<void> copyClientToStack(TcpStream client, SocketHandle handle, NetStack &stack, const ConnectionKey &key,
                                    const WakeSender *wake, ReadinessWaits &waits, ClientMap &clients)
{
    TcpSocket &socket = stack.sockets().tcp(handle);
    for (;;) {
        bool full = socket.sendSpace() == 0;
        if (!socket.maySend() || (full && socket.state() == TcpState::CloseWait)) {
            (void)client.shutdown(Shutdown::Both);
            logProxy(urt::log::Level::Error,
                     [&] { return "Can't send to socket, socket is " + tcpStateName(socket.state()); });
            return otherError("Socket closed");
        }
        if (full) {
            // One waker at a time: a second would hold a slot reference that
            // nothing gives back.
            if (!socket.hasWaker()) {
                socket.setWaker(std::make_unique<SendSpaceWaker>(wake, handle, key));
                stack.sockets().retain(handle);
            }
            park(clients, key, std::move(client));
            return {};
        }
        std::span<uint8_t> space = stack.scratch().first(std::min(socket.sendSpace(), stack.scratch().size()));
        urt::Result<std::size_t> read = client.tryRead(space);
        if (read && *read > 0) {
            socket.send(space.first(*read));
            continue;
        }
        if (read) {
            socket.close();
            (void)client.shutdown(Shutdown::Read);
            return otherError("End of file");
        }
        if (read.error().kind() == IoError::Kind::WouldBlock) {
            waits.push(waitClientReadable(std::move(client), key));
            return {};
        }
        IoError error = read.error();
        logProxy(urt::log::Level::Error, [&] { return "Downstream read error " + error.describe(); });
        socket.abort();
        (void)client.shutdown(Shutdown::Both);
        return error;
    }
}

urt::Async<ReadyClient> waitClientReadable(TcpStream client, ConnectionKey key)
{
    urt::Result<std::size_t> peeked = co_await client.read(std::span<uint8_t>());
    (void)peeked;  // whatever it was, the next copy finds out
    co_return ReadyClient(std::move(key), std::move(client));
}

void handleSendSpaceWake(NetStack &stack, const WakeMessage &message, const WakeSender *wake,
                         ReadinessWaits &waits, ClientMap &clients)
{
    auto guard = stack.lock();
    stack.sockets().release(message.handle);
    auto current = stack.portHandles().find(message.key);
    bool sameConnection = current != stack.portHandles().end() && current->second == message.handle;
    auto parked = clients.find(message.key);
    if (sameConnection && parked != clients.end()) {
        TcpStream client = std::move(parked->second);
        clients.erase(parked);
        (void)copyClientToStack(std::move(client), message.handle, stack, message.key, wake, waits, clients);
        stack.poll();
    }
    stack.sockets().prune();
}

void handleClientReady(NetStack &stack, ReadyClient ready, const WakeSender *wake, ReadinessWaits &waits,
                       ClientMap &clients)
{
    auto guard = stack.lock();
    auto found = stack.portHandles().find(ready.first);
    if (found == stack.portHandles().end())
        return;  // the connection is gone; the client is released
    (void)copyClientToStack(std::move(ready.second), found->second, stack, ready.first, wake, waits, clients);
    stack.poll();
}

}  // namespace proxy
