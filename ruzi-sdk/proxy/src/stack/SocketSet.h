#pragma once
// The stack's sockets by handle (slot index). Each slot carries a reference
// count: one for the connection's entry in the port map and one for every
// send-space waker outstanding. A slot is freed by prune() once its count is
// zero and its socket is Closed; until then its handle stays valid, so a
// late wake message never reaches a reused slot.
#include "stack/TcpSocket.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace proxy {

using SocketHandle = std::size_t;

class SocketSet {
public:
    // The new slot's count is 1.
    SocketHandle add(std::unique_ptr<TcpSocket> socket);
    // Fatal when the handle names no socket.
    TcpSocket &tcp(SocketHandle handle);
    void retain(SocketHandle handle);
    // Fatal below zero.
    void release(SocketHandle handle);
    uint32_t count(SocketHandle handle) const;
    // Frees zero-count Closed sockets and closes zero-count open ones: one
    // not yet connected is aborted, a connected one is handed to the stack to
    // finish its close.
    void prune();

    std::size_t size() const;
    template <class F>
    void forEach(F &&f)
    {
        for (Slot &slot : slots_)
            if (slot.socket)
                f(*slot.socket);
    }

private:
    struct Slot {
        std::unique_ptr<TcpSocket> socket;
        uint32_t count = 0;
    };
    Slot &slot(SocketHandle handle);
    std::vector<Slot> slots_;
};

}  // namespace proxy
