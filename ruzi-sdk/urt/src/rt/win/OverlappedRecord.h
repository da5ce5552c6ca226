#pragma once
// The record of one overlapped socket operation: the block handed to the
// system, the task to poll when its packet arrives (one owner count of that
// task), the state saying who owns the record, and the waker to notify.
#include "Overlapped.h"
#include "rt/Waker.h"

#include <cstddef>
#include <cstdint>

namespace urt::rt {
class Task;
}

namespace urt::rt::win {

struct OverlappedRecord {
    enum State : uint64_t { Idle = 0, Pending = 1, Completed = 2, Finished = 3, Abandoned = 4 };

    cport::Overlapped overlapped;  // first: the completion's block address is the record's
    Task *owner = nullptr;
    uint64_t state = Idle;
    Waker waker;

    // A record bound to the task being polled on this thread, in state Idle.
    static OverlappedRecord *acquire();
    // Unbinds it from its task and returns it to this thread's pool.
    static void release(OverlappedRecord *record);
    static OverlappedRecord *fromOverlapped(cport::Overlapped *overlapped)
    {
        return reinterpret_cast<OverlappedRecord *>(overlapped);
    }
    // Frees a record for good (thread end): a Pending waker is released first.
    static void destroy(OverlappedRecord *record);
};

static_assert(offsetof(OverlappedRecord, overlapped) == 0);

}  // namespace urt::rt::win
