#include "loop/EdgeWriter.h"

#include "log/Log.h"
#include "loop/ProxyLoop.h"
#include "rt/Fatal.h"
#include "wireguard/ReservedBytes.h"

#include "WinCodes.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace proxy {

namespace {

// Room for the transport header, the padding to 16 and the tag.
constexpr std::size_t kOverhead = 16 + 15 + 16;
// How long a full socket buffer may hold up a batch, once, before the rest
// of it is dropped: the writer runs on the stack's own thread.
constexpr int kFullWaitMs = 1;

}  // namespace

EdgeWriter::EdgeWriter(std::shared_ptr<wireguard::Tunnel> tunnel, std::array<uint8_t, 3> routingId, int edgeFd)
    : tunnel_(std::move(tunnel)), routingId_(routingId), fd_(::fcntl(edgeFd, F_DUPFD_CLOEXEC, 0)), buffers_(kBatch)
{
    sealed_.reserve(kBatch);
}

EdgeWriter::~EdgeWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool EdgeWriter::seal(std::span<const uint8_t> packet)
{
    std::vector<uint8_t> &out = buffers_[sealed_.size()];
    out.resize(packet.size() + kOverhead);
    wireguard::TunnelResult r = tunnel_->encapsulate(packet, out);
    switch (r.action) {
    case wireguard::Action::Done:
        return false;
    case wireguard::Action::Error:
        if (urt::log::enabled(urt::log::Level::Debug))
            urt::log::write(urt::log::Level::Debug, "ruzi_proxy",
                            "Encapsulate error " + std::string(wireguard::errorName(r.error)));
        return false;
    case wireguard::Action::WriteToNetwork:
        break;
    default:
        urt::fatal("encapsulation gave a packet for the tunnel");
    }
    wireguard::writeReservedBytes(r.packet, routingId_);
    sealed_.push_back(r.packet);
    return true;
}

urt::Result<void> EdgeWriter::sendSealed()
{
    std::array<mmsghdr, kBatch> messages{};
    std::array<iovec, kBatch> pieces{};
    for (std::size_t i = 0; i < sealed_.size(); ++i) {
        pieces[i] = iovec{const_cast<uint8_t *>(sealed_[i].data()), sealed_[i].size()};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t next = 0;
    bool waited = false;
    while (next < sealed_.size()) {
        int sent = ::sendmmsg(fd_, messages.data() + next, static_cast<unsigned>(sealed_.size() - next), 0);
        if (sent > 0) {
            next += static_cast<std::size_t>(sent);
            continue;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            pollfd writable{fd_, POLLOUT, 0};
            if (!waited && ::poll(&writable, 1, kFullWaitMs) > 0) {
                waited = true;
                continue;
            }
            break;  // still full: the rest is lost, as on a full link
        }
        urt::IoError failure = urt::IoError::os(cport::win::errorFromErrno(error));
        if (!networkResourceGone(failure))
            return failure;
        // The network went away for now: the rest of the batch would meet
        // the same, so it is dropped, and the next one waits a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
    }
    sealed_.clear();
    return {};
}

urt::Result<void> EdgeWriter::writeBatch(std::span<const std::span<const uint8_t>> packets)
{
    if (fd_ < 0)
        return urt::IoError::os(cport::win::errorFromErrno(EBADF));
    for (std::span<const uint8_t> packet : packets) {
        if (seal(packet) && sealed_.size() == kBatch)
            if (urt::Result<void> sent = sendSealed(); !sent)
                return sent;
    }
    return sendSealed();
}

}  // namespace proxy
