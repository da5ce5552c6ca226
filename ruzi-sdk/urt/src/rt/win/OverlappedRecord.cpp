#include "rt/win/OverlappedRecord.h"

#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/Task.h"
#include "rt/ThreadContext.h"

namespace urt::rt::win {
namespace {

Task *taskBeingPolled()
{
    ThreadContext *tc = ThreadContext::current();
    RuntimeCore *core = tc ? tc->runtime() : nullptr;
    if (!core)
        fatal("No current runtime, must execute from within a urt task");
    Task *task = core->currentTask();
    if (!task)
        fatal("no task is being polled on this thread");
    return task;
}

}  // namespace

OverlappedRecord *OverlappedRecord::acquire()
{
    ThreadContext *tc = ThreadContext::current();
    if (!tc)
        fatal("cannot access a Thread Local Storage value during or after destruction");
    OverlappedRecord *record = tc->popRecord();
    if (!record)
        record = new OverlappedRecord();
    Task *task = taskBeingPolled();
    task->addOwner();
    if (record->state == Pending)
        record->waker.reset();
    record->state = Idle;
    record->owner = task;
    return record;
}

void OverlappedRecord::release(OverlappedRecord *record)
{
    Task *owner = record->owner;
    if (!owner)
        fatal("an overlapped record was released without its task");
    record->owner = nullptr;
    record->waker.reset();  // meaningful only while Pending; never kept past release
    cport::discardUnclaimedResult(record->overlapped);
    owner->releaseOwner();
    ThreadContext *tc = ThreadContext::current();
    if (!tc) {
        delete record;
        fatal("cannot access a Thread Local Storage value during or after destruction");
    }
    tc->pushRecord(record);
}

void OverlappedRecord::destroy(OverlappedRecord *record)
{
    if (record->state == Pending)
        record->waker.reset();
    delete record;
}

}  // namespace urt::rt::win
