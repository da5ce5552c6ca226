#include "translate/StackToClient.h"

#include "rt/Spawn.h"
#include "stack/ProxyLog.h"

#include <array>

namespace proxy {

namespace {

using Shutdown = urt::net::os::Socket::Shutdown;

urt::Async<void> resumeWhenWritable(std::weak_ptr<ClientMap> weakClients, std::weak_ptr<NetStack> weakStack,
                                    ConnectionKey key, TcpStream client)
{
    urt::Result<std::size_t> ready = co_await client.write(std::span<const uint8_t>());
    (void)ready;  // a failed client shows in the next send
    std::shared_ptr<ClientMap> clients = weakClients.lock();
    std::shared_ptr<NetStack> stack = weakStack.lock();
    if (!clients || !stack)
        co_return;
    auto guard = stack->lock();
    clients->insert_or_assign(key, std::move(client));
    copyStackToClient(clients, stack, key);
    stack->poll();  // the window update
}

enum class Outcome { Drained, Paused, Ended };

// Sends until the socket has nothing more or the client is full.
Outcome deliver(TcpSocket &socket, TcpStream &client)
{
    // a 64 KiB window of 1,240-byte segments in one gathered send
    constexpr std::size_t kPieces = 64;
    for (;;) {
        TcpState state = socket.state();
        bool delivering = state == TcpState::Established || state == TcpState::FinWait1 ||
                          state == TcpState::FinWait2 || !socket.receiveEmpty();
        if (!delivering) {
            if (socket.finReceived()) {
                // The far end's own end: a normal one for the client, which
                // sees it even while another holder (its readiness wait)
                // keeps the socket open.
                (void)client.resetOnClose(false);
                (void)client.shutdown(Shutdown::Write);
                logProxy(urt::log::Level::Info,
                         [&] { return "Upstream connection " + socket.remote().toString() + " finished"; });
            } else {
                // Reset or given up without the far end's end: a normal end
                // would pass a cut-short stream off as complete.
                (void)client.abort();
                logProxy(urt::log::Level::Info, [&] {
                    return "Upstream connection " + socket.remote().toString() + " error: " + socket.errorText();
                });
            }
            return Outcome::Ended;
        }
        if (socket.receiveEmpty())
            return Outcome::Drained;
        std::array<std::span<const uint8_t>, kPieces> pieces;
        std::size_t count = socket.readable(pieces);
        urt::Result<std::size_t> sent = client.tryWrite(std::span(pieces).first(count));
        if (sent) {
            socket.consume(*sent);
            continue;
        }
        if (sent.error().kind() == urt::IoError::Kind::WouldBlock)
            return Outcome::Paused;
        urt::IoError error = sent.error();
        logProxy(urt::log::Level::Error, [&] {
            return "Downstream connection " + socket.remote().toString() + " error " + error.describe();
        });
        (void)client.shutdown(Shutdown::Both);
        return Outcome::Ended;
    }
}

}  // namespace

void copyStackToClient(const std::shared_ptr<ClientMap> &clients, const std::shared_ptr<NetStack> &stack,
                       const ConnectionKey &key)
{
    auto found = clients->find(key);
    if (found == clients->end())
        return;
    TcpStream client = std::move(found->second);
    clients->erase(found);
    auto handle = stack->portHandles().find(key);
    if (handle == stack->portHandles().end())
        return;  // releasing the client closes it unless another holder remains
    SocketHandle h = handle->second;
    switch (deliver(stack->sockets().tcp(h), client)) {
    case Outcome::Drained:
        clients->insert_or_assign(key, std::move(client));
        return;
    case Outcome::Paused: {
        auto resume = urt::rt::spawn(resumeWhenWritable(clients, stack, key, std::move(client)));
        return;  // detached: it ends with the client's next writability
    }
    case Outcome::Ended:
        stack->closeTcp(key, h);
        return;
    }
}

}  // namespace proxy
