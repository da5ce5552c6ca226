#pragma once
// One spawned body. Owners of the record: its own waker (the count of 1 it is
// created with), every clone of its waker, every overlapped record bound to
// it, and every entry of its runtime's wake queue. The last owner frees it on
// the runtime's thread (a release on another thread is handed to that thread).
#include "rt/Waker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace urt::rt {

class RuntimeCore;

// The type-erased body: release, size, alignment, poll (true = ready).
struct BodyVTable {
    void (*release)(void *data);
    std::size_t size;
    std::size_t alignment;
    bool (*poll)(void *data, Context &cx);
};

struct Body {
    void *data = nullptr;
    const BodyVTable *vtable = nullptr;
};

class Task {
public:
    Task(Body body, RuntimeCore *core, const void *joinKey);
    Task(const Task &) = delete;

    // Owner count changes; misuse is fatal with the messages below.
    void addOwner();
    void releaseOwner();
    // Adds an owner unless the count already reached zero: a task whose last
    // owner went on another thread waits, at zero, to be freed by its runtime.
    bool tryAddOwner();

    // Destroys the body in place and frees its storage (finish, cancel, stop).
    void destroyBody();
    bool pollBody();
    // Installs the own waker at the first poll; takes no count.
    void installOwnWaker();
    void releaseOwnWaker() { waker_.reset(); }
    const Waker &ownWaker() const { return waker_; }

    RuntimeCore *core() const { return core_; }
    const void *joinKey() const { return joinKey_; }
    bool finished() const { return finished_; }
    void setFinished() { finished_ = true; }
    // The runtime takes an owner of its core for the task at its first poll,
    // so a late wake from another thread never reaches a freed core.
    void holdCore();
    uint64_t references() const { return references_.load(std::memory_order_acquire); }

    // Frees the record on the calling thread, which must be the runtime's
    // thread (or the runtime's loop has ended).
    void freeRecord();

    // Task records alive in the process (diagnostics for leak tests).
    static int64_t liveRecords();

private:
    ~Task() = default;
    void lastOwnerGone();

    Body body_;
    RuntimeCore *core_;
    Waker waker_;
    std::atomic<uint64_t> references_{1};
    bool finished_ = false;
    bool holdsCore_ = false;
    const void *joinKey_;  // the join state's address, to match cancel requests
};

}  // namespace urt::rt
