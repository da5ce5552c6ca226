#pragma once
// A completion port over io_uring, with the semantics the tunnel runtime relies
// on:
//  - any thread may post a packet (key, byte count, optional overlapped block);
//  - one thread (the owner) submits socket operations and timers and dequeues
//    up to N completions at a time, optionally with a time-out, in the order
//    they arrived;
//  - an alertable dequeue first delivers queued timer routines and then
//    returns WAIT_IO_COMPLETION without handing out any packet;
//  - a cancelled operation still completes (with ERROR_OPERATION_ABORTED, or
//    with its real result when it finished first), so its block comes back.
#include "Overlapped.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <liburing.h>
#include <mutex>

namespace cport {

struct TimerArm;

class CompletionPort {
public:
    static constexpr int32_t kInfinite = -1;

    // CreateIoCompletionPort(INVALID_HANDLE_VALUE, null, 0, concurrency 1).
    // Returns null and sets `error` when the ring cannot be created.
    static CompletionPort *create(uint32_t &error);
    // CloseHandle: cancels every operation still in flight, waits until the
    // kernel has let go of their memory, and frees the port.
    static void close(CompletionPort *port);

    // PostQueuedCompletionStatus: safe from any thread. Returns an error code.
    uint32_t post(uint32_t bytes, uint64_t key, Overlapped *overlapped);
    // Packets posted so far (diagnostics: shows how many wake-ups were sent).
    uint64_t postedPackets() const { return postedPackets_.load(std::memory_order_relaxed); }

    // GetQueuedCompletionStatusEx on the owner thread. Returns 0 with at least
    // one entry in `entries`, WAIT_IO_COMPLETION when timer routines ran
    // (alertable only), or WAIT_TIMEOUT. `timeoutMs` < 0 waits for ever.
    uint32_t dequeue(OverlappedEntry *entries, uint32_t capacity, uint32_t &removed,
                     int32_t timeoutMs, bool alertable);
    // SleepEx(0, TRUE): deliver timer routines that are due, without waiting.
    // Returns true when at least one routine ran.
    bool sleepAlertable();

    // For the socket and timer layers, owner thread only.
    io_uring_sqe *nextSubmission();
    void submit();
    // Synchronous cancellation of one request: when it returns, the kernel no
    // longer touches the request's memory and its completion is queued.
    uint32_t cancelRequest(uint64_t userData);
    void registerArm(TimerArm *arm);
    void unregisterArm(TimerArm *arm);

    // user_data tags of the ring; overlapped blocks are 8-byte aligned.
    static constexpr uint64_t kTagOverlapped = 0;
    static constexpr uint64_t kTagTimer = 1;
    static constexpr uint64_t kTagWake = 2;
    static constexpr uint64_t kTagIgnore = 3;
    static constexpr uint64_t kTagMask = 7;

private:
    CompletionPort() = default;
    ~CompletionPort();
    bool init(uint32_t &error);
    void armWakeRead();
    void harvest();
    void handle(const io_uring_cqe &cqe);
    bool runTimerRoutines();
    bool waitForActivity(int64_t timeoutNs);

    io_uring ring_{};
    bool ringReady_ = false;
    int wakeFd_ = -1;
    uint64_t wakeValue_ = 0;
    bool wakeArmed_ = false;

    std::mutex postLock_;  // guards posted_
    std::deque<OverlappedEntry> posted_;
    std::atomic<uint64_t> postedPackets_{0};

    // Owner thread only.
    std::deque<OverlappedEntry> ready_;  // received, not yet handed out
    std::deque<TimerArm *> dueRoutines_;
    TimerArm *arms_ = nullptr;  // every arming not yet freed
};

}  // namespace cport
