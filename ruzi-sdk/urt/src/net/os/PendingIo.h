#pragma once
// The record-driven state machine every overlapped socket operation follows:
// acquire a record at the first poll, attach the socket, issue the call, then
// finish at once, wait for the packet, or fail. Destroying a PendingIo whose
// record is Pending cancels the call and abandons the record to the run loop;
// cancellation is synchronous, so the kernel no longer touches the caller's
// buffer once the destructor has returned.
#include "net/os/Socket.h"
#include "rt/Poll.h"
#include "rt/Result.h"
#include "rt/Waker.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace urt::rt::win {
struct OverlappedRecord;
}

namespace urt::net::os {

class PendingIo {
public:
    PendingIo() = default;
    // An operation may move until its first poll; the system holds on to the
    // record afterwards, and moving then is a fatal error.
    PendingIo(PendingIo &&other) noexcept;
    PendingIo(const PendingIo &) = delete;
    PendingIo &operator=(const PendingIo &) = delete;
    ~PendingIo() { cancel(); }

    // `issue(handle, block)` makes the call and returns its code: 0 finished
    // at once, 997 pending, else the error. Ready with the byte count or the
    // error; `onSuccess(block)` may read the block (addresses, an accepted
    // descriptor) before the record is released.
    template <class Issue, class OnSuccess>
    Poll<Result<uint64_t>> poll(Socket &socket, Context &cx, Issue &&issue, OnSuccess &&onSuccess)
    {
        Step step = advance(socket, cx);
        if (step == Step::Issue)
            step = issued(issue(socket.handle(), blockOf()), cx);
        if (step == Step::Wait)
            return std::nullopt;
        Result<uint64_t> result = outcome(socket);
        if (result)
            onSuccess(blockOf());
        releaseRecord();
        return result;
    }
    template <class Issue>
    Poll<Result<uint64_t>> poll(Socket &socket, Context &cx, Issue &&issue)
    {
        return poll(socket, cx, std::forward<Issue>(issue), [](cport::Overlapped &) {});
    }
    bool finished() const { return finished_; }
    // Cancels a call in flight, or releases an idle or completed record.
    void cancel();

private:
    enum class Step { Issue, Wait, Done };
    Step advance(Socket &socket, Context &cx);
    Step issued(uint32_t code, Context &cx);
    Result<uint64_t> outcome(const Socket &socket);
    cport::Overlapped &blockOf();
    void releaseRecord();

    rt::win::OverlappedRecord *record_ = nullptr;
    bool finished_ = false;
    std::optional<IoError> error_;  // an error decided before or at the issue
};

// A read or write's outcome as the caller's count type: still waiting, the
// byte count, or the error.
template <class T>
Poll<Result<T>> bytesOrError(Poll<Result<uint64_t>> done)
{
    if (!done)
        return std::nullopt;
    if (!*done)
        return Result<T>(done->error());
    return Result<T>(static_cast<T>(done->value()));
}

}  // namespace urt::net::os
