#pragma once
// One TCP socket of the user-space stack over an lwIP protocol control block.
// Received segments stay in lwIP's buffers (a queue of pbuf chains) until the
// client has taken them; the window is reopened as they are consumed, so the
// socket never holds more than its buffer size. Everything here runs under the
// stack's lock, and the lwIP callbacks arrive inside stack calls made there.
//
// lwIP frees a block on its own in three cases: a reset or a give-up (its
// error callback says so), and the end of TIME-WAIT (no callback). The socket
// lets go of a block as soon as it reaches TIME-WAIT, so it never holds a
// freed one; from then on it reports Closed.
#include "net/SocketAddress.h"
#include "stack/SocketWaker.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <utility>

struct tcp_pcb;
struct pbuf;
struct netif;

namespace proxy {

enum class TcpState { Closed, Listen, SynSent, SynReceived, Established, FinWait1, FinWait2, CloseWait, Closing,
                      LastAck, TimeWait };

std::string tcpStateName(TcpState state);

class TcpSocket {
public:
    // bufferSize bounds both the receive window and the send buffer (lwIP
    // caps both at 65,535 bytes in this build).
    TcpSocket(std::size_t bufferSize, netif *interface);
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Binds to local:localPort and sends the SYN. Returns lwIP's error code
    // (0 on success); on failure the socket is Closed.
    int connect(const urt::net::SocketAddress &local, const urt::net::SocketAddress &remote);

    TcpState state() const;
    bool maySend() const { return state() == TcpState::Established || state() == TcpState::CloseWait; }
    std::size_t sendSpace() const;
    // Queues bytes (copied by lwIP); returns how many were taken.
    std::size_t send(std::span<const uint8_t> bytes);
    // Pushes queued segments out and the ACK owed for what the poll took in
    // (called from the stack's poll, after its input).
    void flush();

    bool receiveEmpty() const { return received_.empty(); }
    std::size_t receivedBytes() const { return receivedBytes_; }
    // Up to `max` contiguous pieces of what was received, oldest first.
    std::size_t readable(std::span<std::span<const uint8_t>> pieces) const;
    void consume(std::size_t bytes);
    bool finReceived() const { return finReceived_; }

    // Shuts the sending direction: FIN after the queued data.
    void close();
    // Drops the connection with a reset; Closed afterwards.
    void abort();
    // Hands the block to lwIP, which finishes the close on its own.
    void release();

    // At most one waker is registered; it is woken (and dropped) once.
    void setWaker(std::unique_ptr<SocketWaker> waker) { waker_ = std::move(waker); }
    bool hasWaker() const { return waker_ != nullptr; }
    const urt::net::SocketAddress &remote() const { return remote_; }
    // The window the far end last announced, as the stack applies it.
    std::size_t peerWindow() const;
    // The text of the error that ended the connection, or of its state.
    std::string errorText() const;
    // Lets go of a block in TIME-WAIT (see above). Returns whether it did.
    bool detachIfTimeWait();

    // Set by the callbacks whenever something a reader cares about changed.
    bool takeChanged() { return std::exchange(changed_, false); }

private:
    // lwIP's callbacks (err_t is a signed char).
    static signed char onConnected(void *arg, tcp_pcb *pcb, signed char err);
    static signed char onReceived(void *arg, tcp_pcb *pcb, pbuf *p, signed char err);
    static signed char onSent(void *arg, tcp_pcb *pcb, uint16_t length);
    static void onError(void *arg, signed char err);
    void wake();
    void detach();
    void freeReceived();

    tcp_pcb *pcb_ = nullptr;
    TcpState detachedState_ = TcpState::Closed;  // the state once pcb_ is gone
    std::size_t bufferSize_;
    netif *interface_;
    urt::net::SocketAddress remote_;
    std::deque<pbuf *> received_;
    std::size_t receivedBytes_ = 0;
    bool finReceived_ = false;
    int error_ = 0;
    bool changed_ = false;
    bool ackOwed_ = false;  // received data waits for its ACK until the flush
    std::unique_ptr<SocketWaker> waker_;
};

}  // namespace proxy
