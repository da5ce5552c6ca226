#include "net/os/PendingIo.h"

#include "WinCodes.h"
#include "rt/Fatal.h"
#include "rt/win/OverlappedRecord.h"

namespace urt::net::os {

using rt::win::OverlappedRecord;

PendingIo::PendingIo(PendingIo &&other) noexcept : finished_(other.finished_)
{
    if (other.record_)
        fatal("moved an overlapped operation after its first poll");
}

PendingIo::Step PendingIo::advance(Socket &socket, Context &cx)
{
    if (finished_)
        fatal("`async fn` resumed after completion");
    if (!record_)
        record_ = OverlappedRecord::acquire();
    OverlappedRecord &r = *record_;
    switch (r.state) {
    case OverlappedRecord::Idle:
        if (Result<void> attached = socket.attachToRuntime(); !attached) {
            error_ = attached.error();
            return Step::Done;
        }
        return Step::Issue;
    case OverlappedRecord::Pending:
        r.waker = cx.waker().clone();  // the last poller is the one woken
        return Step::Wait;
    case OverlappedRecord::Completed:
        r.state = OverlappedRecord::Finished;
        return Step::Done;
    default:
        fatal("polled an overlapped operation whose record was abandoned");
    }
}

PendingIo::Step PendingIo::issued(uint32_t code, Context &cx)
{
    OverlappedRecord &r = *record_;
    if (code == cport::win::ERROR_IO_PENDING) {
        r.waker = cx.waker().clone();
        r.state = OverlappedRecord::Pending;
        return Step::Wait;
    }
    r.state = OverlappedRecord::Finished;
    if (code != 0)
        error_ = IoError::os(code);
    else
        r.overlapped.internal = 0;  // finished at once: the byte count is in internalHigh
    return Step::Done;
}

Result<uint64_t> PendingIo::outcome(const Socket &socket)
{
    if (error_)
        return *std::exchange(error_, std::nullopt);
    const cport::Overlapped &ov = record_->overlapped;
    if (ov.internal == 0)
        return ov.internalHigh;
    uint32_t code = cport::overlappedResult(socket.handle(), ov);
    if (code == 0)
        fatal("WSAGetOverlappedResult reported success for a failed completion");
    return IoError::os(code);
}

cport::Overlapped &PendingIo::blockOf()
{
    return record_->overlapped;
}

void PendingIo::releaseRecord()
{
    finished_ = true;
    if (OverlappedRecord *record = std::exchange(record_, nullptr))
        OverlappedRecord::release(record);
}

void PendingIo::cancel()
{
    OverlappedRecord *record = std::exchange(record_, nullptr);
    if (!record)
        return;
    if (record->state == OverlappedRecord::Pending) {
        cport::SocketHandle unused;
        (void)cport::cancelIoEx(unused, record->overlapped);  // a packet comes in either case
        record->waker.reset();
        record->state = OverlappedRecord::Abandoned;
        return;
    }
    OverlappedRecord::release(record);
}

}  // namespace urt::net::os
