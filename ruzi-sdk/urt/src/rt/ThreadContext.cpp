#include "rt/ThreadContext.h"

#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/win/OverlappedRecord.h"

namespace urt::rt {
namespace {

// Trivially destructible, so it stays readable after the context is gone.
thread_local bool slotsDestroyed = false;
thread_local ThreadContext *context = nullptr;

struct ContextHolder {
    ThreadContext value;
};

}  // namespace

ThreadContext *ThreadContext::current()
{
    if (slotsDestroyed)
        return nullptr;
    if (!context) {
        thread_local ContextHolder holder;
        context = &holder.value;
    }
    return context;
}

ThreadContext::~ThreadContext()
{
    // Pooled records first: releasing a waker may free a task, which needs the
    // live set and the runtime slot.
    while (!pool_.empty()) {
        win::OverlappedRecord *record = pool_.back();
        pool_.pop_back();
        win::OverlappedRecord::destroy(record);
    }
    live_.clear();
    slotsDestroyed = true;
    context = nullptr;
    if (RuntimeCore *core = std::exchange(runtime_, nullptr))
        core->releaseOwner();
}

void ThreadContext::Borrow::read()
{
    if (state < 0)
        fatal("already mutably borrowed");
    ++state;
}

void ThreadContext::Borrow::write()
{
    if (state != 0)
        fatal("already borrowed");
    state = -1;
}

void ThreadContext::Borrow::end()
{
    state = state < 0 ? 0 : state - 1;
}

void ThreadContext::enterRuntime(RuntimeCore *core)
{
    runtimeBorrow_.write();
    core->addOwner();
    RuntimeCore *before = std::exchange(runtime_, core);
    runtimeBorrow_.end();
    if (before)
        before->releaseOwner();
}

RuntimeCore *ThreadContext::runtime()
{
    runtimeBorrow_.read();
    RuntimeCore *core = runtime_;
    runtimeBorrow_.end();
    return core;
}

bool ThreadContext::onRuntimeThread(const RuntimeCore *core)
{
    if (slotsDestroyed || !context)
        return false;
    return context->runtime() == core;
}

bool ThreadContext::insertLive(Task *task)
{
    liveBorrow_.write();
    bool inserted = live_.insert(task).second;
    liveBorrow_.end();
    return inserted;
}

bool ThreadContext::removeLive(Task *task)
{
    liveBorrow_.write();
    bool removed = live_.erase(task) > 0;
    liveBorrow_.end();
    return removed;
}

std::unordered_set<Task *> ThreadContext::takeLive()
{
    liveBorrow_.write();
    std::unordered_set<Task *> taken;
    taken.swap(live_);
    liveBorrow_.end();
    return taken;
}

win::OverlappedRecord *ThreadContext::popRecord()
{
    poolBorrow_.write();
    win::OverlappedRecord *record = nullptr;
    if (!pool_.empty()) {
        record = pool_.back();
        pool_.pop_back();
    }
    poolBorrow_.end();
    return record;
}

void ThreadContext::pushRecord(win::OverlappedRecord *record)
{
    poolBorrow_.write();
    pool_.push_back(record);
    poolBorrow_.end();
}

}  // namespace urt::rt
