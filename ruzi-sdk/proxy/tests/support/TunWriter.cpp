#include "support/TunWriter.h"

#include "WinCodes.h"
#include "support/TcpCoalescer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace proxy::test {

namespace {

urt::IoError osError(int error) { return urt::IoError::os(cport::win::errorFromErrno(error)); }

}  // namespace

TunWriter::TunWriter(int tunFd) : fd_(::fcntl(tunFd, F_DUPFD_CLOEXEC, 0))
{
    ready_ = io_uring_queue_init(kDepth, &ring_, 0) == 0;
}

TunWriter::~TunWriter()
{
    if (ready_)
        io_uring_queue_exit(&ring_);
    if (fd_ >= 0)
        ::close(fd_);
}

urt::Result<void> TunWriter::writeBatch(std::span<const std::span<const uint8_t>> packets)
{
    if (!ready_ || fd_ < 0)
        return osError(EBADF);
    while (!packets.empty()) {
        std::size_t count = 0;
        while (count < kDepth && !packets.empty()) {
            std::size_t run = TcpCoalescer::runLength(packets);
            std::vector<uint8_t> &write = writes_[count++];
            TcpCoalescer::build(packets.first(run), write);
            packets = packets.subspan(run);
            io_uring_sqe *sqe = io_uring_get_sqe(&ring_);
            io_uring_prep_write(sqe, fd_, write.data(), static_cast<unsigned>(write.size()), 0);
        }
        int submitted = io_uring_submit_and_wait(&ring_, static_cast<unsigned>(count));
        if (submitted < 0)
            return osError(-submitted);
        // A full TUN queue refuses a packet (EAGAIN): it is dropped, as on a
        // real link.
        for (std::size_t done = 0; done < count; ++done) {
            io_uring_cqe *cqe = nullptr;
            if (int rc = io_uring_wait_cqe(&ring_, &cqe); rc < 0)
                return osError(-rc);
            io_uring_cqe_seen(&ring_, cqe);
        }
    }
    return {};
}

}  // namespace proxy::test
