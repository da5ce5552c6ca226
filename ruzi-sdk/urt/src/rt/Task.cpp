#include "rt/Task.h"

#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/TaskWaker.h"
#include "rt/ThreadContext.h"

#include <new>

namespace urt::rt {

namespace {
std::atomic<int64_t> liveTaskRecords{0};
}

Task::Task(Body body, RuntimeCore *core, const void *joinKey) : body_(body), core_(core), joinKey_(joinKey)
{
    liveTaskRecords.fetch_add(1, std::memory_order_relaxed);
}

int64_t Task::liveRecords()
{
    return liveTaskRecords.load(std::memory_order_acquire);
}

void Task::addOwner()
{
    if (references_.fetch_add(1, std::memory_order_relaxed) == 0)
        fatal("assertion failed: task.references.fetch_add(1, SeqCst) != 0");
}

bool Task::tryAddOwner()
{
    uint64_t count = references_.load(std::memory_order_relaxed);
    while (count != 0) {
        if (references_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void Task::releaseOwner()
{
    uint64_t before = references_.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 0)
        fatal("assertion failed: ref_count != 0");
    if (before == 1)
        lastOwnerGone();
}

void Task::lastOwnerGone()
{
    // The live-task set of the runtime's thread may still list this task; only
    // that thread may take it out, so a release elsewhere is handed over.
    if (ThreadContext::onRuntimeThread(core_)) {
        if (ThreadContext *tc = ThreadContext::current())
            tc->removeLive(this);
        freeRecord();
    } else {
        core_->releaseFromOtherThread(this);
    }
}

void Task::freeRecord()
{
    RuntimeCore *core = holdsCore_ ? core_ : nullptr;
    if (body_.data)
        destroyBody();  // a body that never ran (spawned onto an ended runtime)
    waker_.forget();  // its count is the one that just went
    delete this;
    liveTaskRecords.fetch_sub(1, std::memory_order_acq_rel);
    if (core)
        core->releaseOwner();
}

void Task::holdCore()
{
    if (!holdsCore_) {
        core_->addOwner();
        holdsCore_ = true;
    }
}

void Task::destroyBody()
{
    Body body = body_;
    body_ = Body{};
    if (!body.data)
        return;
    body.vtable->release(body.data);
    ::operator delete(body.data, body.vtable->size, std::align_val_t(body.vtable->alignment));
}

bool Task::pollBody()
{
    if (!body_.data)
        fatal("a task was polled without its body");
    if (waker_.empty())
        fatal("a task was polled without its own waker");
    Context cx(waker_);
    return body_.vtable->poll(body_.data, cx);
}

void Task::installOwnWaker()
{
    waker_.reset();
    waker_ = TaskWaker::own(this);
}

}  // namespace urt::rt
