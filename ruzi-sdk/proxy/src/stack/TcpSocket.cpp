#include "stack/TcpSocket.h"

#include "stack/LwipAddress.h"

#include <lwip/pbuf.h>
#include <lwip/tcp.h>

#include <algorithm>

namespace proxy {

namespace {

// lwIP's err_t values, as its own error texts put them.
std::string lwipErrorText(int err)
{
    switch (err) {
    case ERR_OK: return "Ok.";
    case ERR_MEM: return "Out of memory error.";
    case ERR_BUF: return "Buffer error.";
    case ERR_TIMEOUT: return "Timeout.";
    case ERR_RTE: return "Routing problem.";
    case ERR_INPROGRESS: return "Operation in progress.";
    case ERR_VAL: return "Illegal value.";
    case ERR_WOULDBLOCK: return "Operation would block.";
    case ERR_USE: return "Address in use.";
    case ERR_ALREADY: return "Already connecting.";
    case ERR_ISCONN: return "Already connected.";
    case ERR_CONN: return "Not connected.";
    case ERR_IF: return "Low-level netif error.";
    case ERR_ABRT: return "Connection aborted.";
    case ERR_RST: return "Connection reset.";
    case ERR_CLSD: return "Connection closed.";
    case ERR_ARG: return "Illegal argument.";
    default: return "Unknown error.";
    }
}

std::size_t lwipWindowCap(std::size_t bufferSize) { return std::min<std::size_t>(bufferSize, TCP_WND); }

}  // namespace

std::string tcpStateName(TcpState state)
{
    return tcp_debug_state_str(static_cast<enum tcp_state>(state));
}

TcpSocket::TcpSocket(std::size_t bufferSize, netif *interface) : bufferSize_(bufferSize), interface_(interface) {}

TcpSocket::~TcpSocket()
{
    if (pcb_)
        abort();
    freeReceived();
}

int TcpSocket::connect(const urt::net::SocketAddress &local, const urt::net::SocketAddress &remote)
{
    remote_ = remote;
    pcb_ = tcp_new_ip_type(remote.isV6() ? IPADDR_TYPE_V6 : IPADDR_TYPE_V4);
    if (!pcb_)
        return ERR_MEM;
    tcp_arg(pcb_, this);
    tcp_recv(pcb_, &TcpSocket::onReceived);
    tcp_sent(pcb_, &TcpSocket::onSent);
    tcp_err(pcb_, &TcpSocket::onError);
    tcp_nagle_disable(pcb_);
    // Clients of different loopback addresses may share a source port; the
    // connect still refuses a second identical address pair.
    ip_set_option(pcb_, SOF_REUSEADDR);
    tcp_bind_netif(pcb_, interface_);
    pcb_->snd_buf = static_cast<tcpwnd_size_t>(lwipWindowCap(bufferSize_));

    ip_addr_t localIp = toLwip(local.ip());
    ip_addr_t remoteIp = toLwip(remote.ip());
    err_t err = tcp_bind(pcb_, &localIp, local.port());
    if (err == ERR_OK)
        err = tcp_connect(pcb_, &remoteIp, remote.port(), &TcpSocket::onConnected);
    if (err != ERR_OK) {
        error_ = err;
        tcp_arg(pcb_, nullptr);
        tcp_abort(pcb_);
        pcb_ = nullptr;
        return err;
    }
    return ERR_OK;
}

TcpState TcpSocket::state() const
{
    return pcb_ ? static_cast<TcpState>(pcb_->state) : detachedState_;
}

std::size_t TcpSocket::sendSpace() const
{
    if (!pcb_ || tcp_sndqueuelen(pcb_) >= TCP_SND_QUEUELEN - 1)
        return 0;
    return tcp_sndbuf(pcb_);
}

std::size_t TcpSocket::send(std::span<const uint8_t> bytes)
{
    std::size_t n = std::min({bytes.size(), sendSpace(), std::size_t{0xffff}});
    if (n == 0)
        return 0;
    if (tcp_write(pcb_, bytes.data(), static_cast<u16_t>(n), TCP_WRITE_FLAG_COPY) != ERR_OK)
        return 0;
    return n;
}

void TcpSocket::flush()
{
    if (!pcb_)
        return;
    if (std::exchange(ackOwed_, false)) {
        tcp_set_flags(pcb_, TF_ACK_NOW);
        tcp_output(pcb_);  // the ACK, with whatever waits to be sent
    } else if (pcb_->unsent) {
        tcp_output(pcb_);
    }
}

std::size_t TcpSocket::readable(std::span<std::span<const uint8_t>> pieces) const
{
    std::size_t count = 0;
    for (pbuf *chain : received_) {
        for (pbuf *q = chain; q && count < pieces.size(); q = q->next)
            if (q->len > 0)
                pieces[count++] = std::span<const uint8_t>(static_cast<const uint8_t *>(q->payload), q->len);
        if (count == pieces.size())
            break;
    }
    return count;
}

void TcpSocket::consume(std::size_t bytes)
{
    bytes = std::min(bytes, receivedBytes_);
    receivedBytes_ -= bytes;
    std::size_t window = bytes;
    while (bytes > 0) {
        pbuf *front = received_.front();
        std::size_t take = std::min<std::size_t>(bytes, front->tot_len);
        bytes -= take;
        pbuf *rest = pbuf_free_header(front, static_cast<u16_t>(take));
        if (rest)
            received_.front() = rest;
        else
            received_.pop_front();
    }
    while (pcb_ && window > 0) {
        u16_t step = static_cast<u16_t>(std::min<std::size_t>(window, 0xffff));
        tcp_recved(pcb_, step);
        window -= step;
    }
}

void TcpSocket::close()
{
    if (pcb_ && tcp_shutdown(pcb_, 0, 1) != ERR_OK)
        abort();
}

void TcpSocket::abort()
{
    if (!pcb_)
        return;
    tcp_pcb *pcb = pcb_;
    detach();
    tcp_abort(pcb);
}

void TcpSocket::release()
{
    if (!pcb_)
        return;
    tcp_pcb *pcb = pcb_;
    detach();
    if (tcp_close(pcb) != ERR_OK)
        tcp_abort(pcb);
}

std::size_t TcpSocket::peerWindow() const { return pcb_ ? pcb_->snd_wnd : 0; }

std::string TcpSocket::errorText() const
{
    if (error_ != ERR_OK)
        return lwipErrorText(error_);
    return "socket is " + tcpStateName(state());
}

bool TcpSocket::detachIfTimeWait()
{
    if (!pcb_ || pcb_->state != TIME_WAIT)
        return false;
    detach();
    return true;
}

void TcpSocket::detach()
{
    tcp_arg(pcb_, nullptr);
    tcp_recv(pcb_, nullptr);
    tcp_sent(pcb_, nullptr);
    tcp_err(pcb_, nullptr);
    pcb_ = nullptr;
    detachedState_ = TcpState::Closed;
    wake();  // the state changed
}

void TcpSocket::freeReceived()
{
    for (pbuf *chain : received_)
        pbuf_free(chain);
    received_.clear();
    receivedBytes_ = 0;
}

void TcpSocket::wake()
{
    changed_ = true;
    if (std::unique_ptr<SocketWaker> waker = std::move(waker_))
        waker->wake();
}

signed char TcpSocket::onConnected(void *arg, tcp_pcb *pcb, signed char)
{
    auto *self = static_cast<TcpSocket *>(arg);
    if (!self)
        return ERR_OK;
    // The handshake ran with lwIP's own window, which its window scaling
    // insists on; from the ACK of the SYN-ACK on, segments announce ours.
    pcb->rcv_wnd = pcb->rcv_ann_wnd = static_cast<tcpwnd_size_t>(lwipWindowCap(self->bufferSize_));
    self->wake();
    return ERR_OK;
}

signed char TcpSocket::onReceived(void *arg, tcp_pcb *pcb, pbuf *p, signed char err)
{
    auto *self = static_cast<TcpSocket *>(arg);
    if (!self) {
        if (p) {
            tcp_recved(pcb, p->tot_len);
            pbuf_free(p);
        }
        return ERR_OK;
    }
    if (!p) {
        self->finReceived_ = true;
        self->wake();  // the state changed
        return ERR_OK;
    }
    (void)err;
    // lwIP acknowledges every second segment right after this callback; a
    // batch from the tunnel is acknowledged once instead, by the flush at the
    // end of the poll that takes it in (every segment reaches the stack in a
    // poll). Duplicate ACKs for segments out of order leave at once anyway.
    if (tcp_is_flag_set(pcb, TF_ACK_NOW)) {
        tcp_clear_flags(pcb, TF_ACK_NOW);
        self->ackOwed_ = true;
    }
    self->received_.push_back(p);
    self->receivedBytes_ += p->tot_len;
    self->changed_ = true;
    return ERR_OK;
}

signed char TcpSocket::onSent(void *arg, tcp_pcb *, uint16_t)
{
    if (auto *self = static_cast<TcpSocket *>(arg))
        self->wake();
    return ERR_OK;
}

void TcpSocket::onError(void *arg, signed char err)
{
    auto *self = static_cast<TcpSocket *>(arg);
    if (!self)
        return;
    // The block is already freed.
    self->pcb_ = nullptr;
    self->detachedState_ = TcpState::Closed;
    self->error_ = err;
    self->wake();
}

}  // namespace proxy
