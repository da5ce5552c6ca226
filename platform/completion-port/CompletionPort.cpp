/*
 * Runs a completion port on an io_uring ring, with one wait for finished requests, posted packets
 * and timers. harvest sorts what has arrived: results and packets go to ready_, expired timers to
 * dueRoutines_; dequeue then hands out the packets or, in an alertable wait, runs the routines
 * first. A post wakes the waiter through an eventfd that the ring keeps a read on. Only posted_ is
 * guarded by a lock here, so dequeue and sleepAlertable must not run at the same time on one port.
 */
#include "CompletionPort.h"

#include "TimerArm.h"
#include "WinCodes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace cport {
namespace {

constexpr unsigned kRingEntries = 256;

// Packs a kind into the low bits of a pointer, which works only while the object's alignment
// leaves those bits zero. handle takes the two apart again with kTagMask.
uint64_t tagged(const void *pointer, uint64_t tag)
{
    return reinterpret_cast<uint64_t>(pointer) | tag;
}

// Peeks with an empty buffer: MSG_TRUNC makes recv return the real length, and MSG_PEEK leaves the
// datagram queued. An empty datagram and an error both give 0.
int datagramLength(int fd)
{
    ssize_t n = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    return n > 0 ? static_cast<int>(n) : 0;
}

// Turns the kernel's result into the status words of the block.
void fillStatus(Overlapped &ov, int fd, int res)
{
    IoRequest &rq = ov.request;
    ov.internal = 0;
    ov.internalHigh = 0;
    if (res < 0) {
        // The ring reports failure as a negative errno; the block keeps it positive, with a byte
        // count of 0.
        ov.internal = static_cast<uint64_t>(-res);
        return;
    }
    switch (rq.kind) {
    case RequestKind::Receive:
    case RequestKind::ReceiveFrom:
        // Receives of datagrams are issued with MSG_TRUNC: a longer datagram
        // reports its real size and fails as too long, like the original.
        if (rq.datagram && static_cast<uint32_t>(res) > rq.length) {
            // A 1500-byte datagram received into 1000 bytes ends with EMSGSIZE and a count of
            // 1000.
            ov.internal = EMSGSIZE;
            ov.internalHigh = rq.length;
        } else {
            ov.internalHigh = static_cast<uint64_t>(res);
        }
        break;
    case RequestKind::ReceiveReady:
    case RequestKind::SendReady:
        // For the readiness kinds the result is a poll mask, not a byte count. Reading SO_ERROR
        // also clears the socket's pending error; if none is left, ECONNRESET stands in, so that
        // the request still fails.
        if (res & POLLERR) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            ov.internal = static_cast<uint64_t>(err ? err : ECONNRESET);
        } else if (rq.kind == RequestKind::ReceiveReady && rq.datagram && datagramLength(fd) > 0) {
            ov.internal = EMSGSIZE;
        }
        break;
    case RequestKind::Accept:
        // The new descriptor waits in the request until someone takes it; discardUnclaimedResult
        // closes one that nobody took.
        rq.acceptedFd = res;
        break;
    default:
        ov.internalHigh = static_cast<uint64_t>(res);
        break;
    }
}

}  // namespace

void discardUnclaimedResult(Overlapped &overlapped)
{
    if (overlapped.request.acceptedFd >= 0) {
        ::close(overlapped.request.acceptedFd);
        overlapped.request.acceptedFd = -1;
    }
}

CompletionPort *CompletionPort::create(uint32_t &error)
{
    auto *port = new CompletionPort();
    // A half-built port goes through the destructor too, which tears down the ring only if
    // ringReady_ was set.
    if (!port->init(error)) {
        delete port;
        return nullptr;
    }
    return port;
}

bool CompletionPort::init(uint32_t &error)
{
    int rc = io_uring_queue_init(kRingEntries, &ring_, 0);
    if (rc < 0) {
        error = win::errorFromErrno(-rc);
        return false;
    }
    ringReady_ = true;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        error = win::errorFromErrno(errno);
        return false;
    }
    armWakeRead();
    submit();
    return true;
}

void CompletionPort::close(CompletionPort *port)
{
    delete port;
}

CompletionPort::~CompletionPort()
{
    if (ringReady_) {
        // Cancel everything and wait, so no buffer is written after we return.
        io_uring_sync_cancel_reg reg{};
        reg.flags = IORING_ASYNC_CANCEL_ANY;
        // Both fields at -1 mean no time limit.
        reg.timeout.tv_sec = -1;
        reg.timeout.tv_nsec = -1;
        io_uring_register_sync_cancel(&ring_, &reg);
        io_uring_queue_exit(&ring_);
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    while (arms_) {
        TimerArm *arm = arms_;
        arms_ = arm->next;
        // Clears the owner's pointer, so a timer that outlives the port does not keep the address
        // of a freed arm.
        if (arm->owner)
            arm->owner->arm_ = nullptr;
        delete arm;
    }
}

// Never returns null: when the submission queue is full, it submits what is queued to make room
// and tries again.
io_uring_sqe *CompletionPort::nextSubmission()
{
    io_uring_sqe *sqe = io_uring_get_sqe(&ring_);
    while (!sqe) {
        io_uring_submit(&ring_);
        sqe = io_uring_get_sqe(&ring_);
    }
    return sqe;
}

void CompletionPort::submit()
{
    int rc;
    do {
        rc = io_uring_submit(&ring_);
    } while (rc == -EINTR || rc == -EAGAIN);
}

// Cancels by user data, so the caller must pass exactly the tagged value the request was submitted
// with. The call waits for the request to end, and its completion still arrives through the ring.
// ERROR_NOT_FOUND means that nothing matched, for example because the request had already
// finished.
uint32_t CompletionPort::cancelRequest(uint64_t userData)
{
    io_uring_sync_cancel_reg reg{};
    reg.addr = userData;
    reg.timeout.tv_sec = -1;
    reg.timeout.tv_nsec = -1;
    int rc;
    do {
        rc = io_uring_register_sync_cancel(&ring_, &reg);
    } while (rc == -EINTR);
    if (rc == 0)
        return win::ERROR_SUCCESS;
    return rc == -ENOENT ? win::ERROR_NOT_FOUND : win::errorFromErrno(-rc);
}

void CompletionPort::registerArm(TimerArm *arm)
{
    arm->prev = nullptr;
    arm->next = arms_;
    if (arms_)
        arms_->prev = arm;
    arms_ = arm;
}

// A null prev marks the head of the list, so arms_ itself has to move on in that case.
void CompletionPort::unregisterArm(TimerArm *arm)
{
    if (arm->prev)
        arm->prev->next = arm->next;
    else
        arms_ = arm->next;
    if (arm->next)
        arm->next->prev = arm->prev;
}

uint32_t CompletionPort::post(uint32_t bytes, uint64_t key, Overlapped *overlapped)
{
    OverlappedEntry entry;
    entry.completionKey = key;
    entry.overlapped = overlapped;
    entry.bytesTransferred = bytes;
    entry.internal = overlapped ? overlapped->internal : 0;
    {
        // Queued before the eventfd is written, so the thread that wakes up finds the packet.
        // Several writes may add up to a single wake, which is enough because harvest empties the
        // whole queue.
        std::lock_guard<std::mutex> lock(postLock_);
        posted_.push_back(entry);
    }
    postedPackets_.fetch_add(1, std::memory_order_relaxed);
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) != sizeof one)
        return win::errorFromErrno(errno);
    return win::ERROR_SUCCESS;
}

void CompletionPort::armWakeRead()
{
    io_uring_sqe *sqe = nextSubmission();
    io_uring_prep_read(sqe, wakeFd_, &wakeValue_, sizeof wakeValue_, 0);
    io_uring_sqe_set_data64(sqe, tagged(this, kTagWake));
    wakeArmed_ = true;
}

void CompletionPort::handle(const io_uring_cqe &cqe)
{
    uint64_t tag = cqe.user_data & kTagMask;
    void *pointer = reinterpret_cast<void *>(cqe.user_data & ~kTagMask);
    if (tag == kTagOverlapped && pointer) {
        auto *ov = static_cast<Overlapped *>(pointer);
        // A failed request becomes a packet as well: dequeue still returns ERROR_SUCCESS, and the
        // failure shows only in the entry's internal field.
        fillStatus(*ov, ov->request.fd, cqe.res);
        OverlappedEntry entry;
        entry.completionKey = ov->request.key;
        entry.overlapped = ov;
        entry.internal = ov->internal;
        entry.bytesTransferred = static_cast<uint32_t>(ov->internalHigh);
        ready_.push_back(entry);
    } else if (tag == kTagTimer) {
        auto *arm = static_cast<TimerArm *>(pointer);
        arm->inRing = false;
        // An arm cancelled while the ring still held it can be freed only now that its completion
        // is out; its routine does not run.
        if (arm->cancelled) {
            unregisterArm(arm);
            delete arm;
        } else {
            dueRoutines_.push_back(arm);
        }
    } else if (tag == kTagWake) {
        wakeArmed_ = false;
    }
}

void CompletionPort::harvest()
{
    unsigned head;
    unsigned seen = 0;
    io_uring_cqe *cqe;
    io_uring_for_each_cqe(&ring_, head, cqe)
    {
        handle(*cqe);
        ++seen;
    }
    // The entries lie in memory shared with the kernel, which may reuse them after this call, so
    // they are handled first.
    io_uring_cq_advance(&ring_, seen);
    // Each read serves one wake. Without a new one, later posts could no longer end a wait.
    if (!wakeArmed_) {
        armWakeRead();
        submit();
    }
    std::lock_guard<std::mutex> lock(postLock_);
    while (!posted_.empty()) {
        ready_.push_back(posted_.front());
        posted_.pop_front();
    }
}

bool CompletionPort::runTimerRoutines()
{
    bool ran = false;
    while (!dueRoutines_.empty()) {
        TimerArm *arm = dueRoutines_.front();
        dueRoutines_.pop_front();
        // The arm is unlinked, detached from its owner and freed before the routine runs, so the
        // routine is free to set the same timer again. That is why routine and argument are copied
        // out first.
        unregisterArm(arm);
        // Checked again because a cancel can come after harvest queued the arm, for instance from
        // a routine run earlier in this loop.
        bool live = !arm->cancelled;
        TimerRoutine routine = arm->routine;
        void *argument = arm->argument;
        if (arm->owner)
            arm->owner->arm_ = nullptr;
        delete arm;
        if (live) {
            routine(argument, 0, 0);
            ran = true;
        }
    }
    return ran;
}

bool CompletionPort::waitForActivity(int64_t timeoutNs)
{
    io_uring_cqe *cqe = nullptr;
    __kernel_timespec ts{};
    // 1,500,000,000 ns become 1 s and 500,000,000 ns. A negative timeout passes no time at all and
    // waits without limit.
    ts.tv_sec = timeoutNs / 1000000000;
    ts.tv_nsec = timeoutNs % 1000000000;
    int rc;
    do {
        rc = io_uring_wait_cqe_timeout(&ring_, &cqe, timeoutNs < 0 ? nullptr : &ts);
    } while (rc == -EINTR);
    return rc == 0;
}

uint32_t CompletionPort::dequeue(OverlappedEntry *entries, uint32_t capacity, uint32_t &removed,
                                 int32_t timeoutMs, bool alertable)
{
    using Clock = std::chrono::steady_clock;
    // A timeout of 0 still harvests once before it gives WAIT_TIMEOUT; a negative one never
    // expires, and its deadline goes unused.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    removed = 0;
    for (;;) {
        harvest();
        // Routines go before packets: the call returns with removed at 0, and the packets stay in
        // ready_ for the next one. A wait that is not alertable leaves due timers queued.
        if (alertable && runTimerRoutines())
            return win::WAIT_IO_COMPLETION;
        if (!ready_.empty()) {
            // With 5 packets ready and a capacity of 3, this call takes 3 and the next finds the
            // other 2.
            while (removed < capacity && !ready_.empty()) {
                entries[removed++] = ready_.front();
                ready_.pop_front();
            }
            return win::ERROR_SUCCESS;
        }
        int64_t left = -1;
        if (timeoutMs >= 0) {
            left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return win::WAIT_TIMEOUT;
        }
        // The result is not needed: after a wake or a timeout the loop harvests again and checks
        // the deadline itself.
        waitForActivity(left);
    }
}

// Does not block: it collects what has already arrived and runs the due routines. Packets found on
// the way stay in ready_ for dequeue.
bool CompletionPort::sleepAlertable()
{
    harvest();
    return runTimerRoutines();
}

}  // namespace cport
