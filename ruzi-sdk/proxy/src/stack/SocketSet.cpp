#include "stack/SocketSet.h"

#include "rt/Fatal.h"

namespace proxy {

SocketHandle SocketSet::add(std::unique_ptr<TcpSocket> socket)
{
    for (SocketHandle h = 0; h < slots_.size(); ++h) {
        if (!slots_[h].socket) {
            slots_[h] = Slot{std::move(socket), 1};
            return h;
        }
    }
    slots_.push_back(Slot{std::move(socket), 1});
    return slots_.size() - 1;
}

SocketSet::Slot &SocketSet::slot(SocketHandle handle)
{
    if (handle >= slots_.size() || !slots_[handle].socket)
        urt::fatal("handle does not refer to a valid socket");
    return slots_[handle];
}

TcpSocket &SocketSet::tcp(SocketHandle handle) { return *slot(handle).socket; }

void SocketSet::retain(SocketHandle handle) { ++slot(handle).count; }

void SocketSet::release(SocketHandle handle)
{
    Slot &s = slot(handle);
    if (s.count == 0)
        urt::fatal("decreasing reference count past zero");
    --s.count;
}

uint32_t SocketSet::count(SocketHandle handle) const
{
    return handle < slots_.size() && slots_[handle].socket ? slots_[handle].count : 0;
}

void SocketSet::prune()
{
    for (Slot &s : slots_) {
        if (!s.socket || s.count != 0)
            continue;
        TcpSocket &socket = *s.socket;
        switch (socket.state()) {
        case TcpState::Closed:
            s.socket.reset();
            break;
        case TcpState::Listen:
        case TcpState::SynSent:
            socket.abort();
            break;
        default:
            socket.release();
            break;
        }
    }
}

std::size_t SocketSet::size() const
{
    std::size_t n = 0;
    for (const Slot &s : slots_)
        n += s.socket ? 1 : 0;
    return n;
}

}  // namespace proxy
