#pragma once
// The shared state of one executor: its completion port, the queues through
// which other threads reach it, and the run loop. See docs/tunnel-runtime.md.
#include "CompletionPort.h"
#include "rt/IoError.h"
#include "rt/OneByteMutex.h"
#include "rt/RefCounted.h"
#include "rt/Result.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace urt::rt {

class Task;

// A cancel request: the task's address is only a key; the request owns the
// task's join state, so the key cannot match a later task at the same address.
struct CancelRequest {
    Task *task = nullptr;
    Ref<RefCounted> joinState;
};

class RuntimeCore final {
public:
    static constexpr uint64_t WAKE_KEY = ~uint64_t{1};
    static constexpr uint64_t STOP_KEY = ~uint64_t{0};

    // MicroRT::create: the port and an empty core with one owner.
    static Result<RuntimeCore *> create();

    void addOwner();
    void releaseOwner();

    cport::CompletionPort &port() { return *port_; }

    // Any thread.
    void wakeUp();
    void wakeTask(Task *task);
    void enqueueSpawn(Task *task);
    void enqueueCancel(CancelRequest request);
    // The last owner of `task` went on a thread that is not this runtime's.
    void releaseFromOtherThread(Task *task);
    void postStop();

    // Runtime thread only.
    Result<void> run();
    Task *currentTask() const { return currentTask_.load(std::memory_order_acquire); }
    bool setRunning() { return running_.exchange(true); }

private:
    RuntimeCore() = default;
    ~RuntimeCore();
    void destroy();

    bool pollCompletion(cport::OverlappedEntry &entry, uint32_t &error);
    void handleOverlapped(cport::Overlapped *overlapped);
    void drainQueues();
    bool drainSpawnQueue();
    bool drainWakeQueue();
    bool drainCancelQueue();
    bool drainReleaseQueue();
    void stopAll();
    void endLoop();
    void releaseAbandonedInFlight();
    void pollTask(Task *task);
    void finishTask(Task *task);

    std::atomic<uint64_t> owners_{1};
    cport::CompletionPort *port_ = nullptr;
    std::vector<cport::OverlappedEntry> completionBuffer_;
    std::atomic<Task *> currentTask_{nullptr};

    OneByteMutex spawnLock_;
    std::vector<Task *> spawnQueue_;
    OneByteMutex wakeLock_;
    std::vector<Task *> wakeQueue_;  // each entry holds an owner of its task
    OneByteMutex cancelLock_;
    std::vector<CancelRequest> cancelQueue_;
    OneByteMutex releaseLock_;
    std::vector<Task *> releaseQueue_;

    std::atomic<bool> running_{false};
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> loopEnded_{false};  // read under the queue locks
};

}  // namespace urt::rt
