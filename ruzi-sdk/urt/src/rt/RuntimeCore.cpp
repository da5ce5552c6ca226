#include "rt/RuntimeCore.h"

#include "SocketIo.h"
#include "WinCodes.h"
#include "rt/Fatal.h"
#include "rt/Task.h"
#include "rt/ThreadContext.h"
#include "rt/win/OverlappedRecord.h"

#include <mutex>

namespace urt::rt {
namespace {

constexpr uint32_t kBatch = 32;
constexpr uint64_t kAlertableSleepTurns = 512;

template <class Q>
Q takeAll(OneByteMutex &lock, Q &queue)
{
    std::lock_guard<OneByteMutex> guard(lock);
    Q taken;
    taken.reserve(queue.capacity());
    taken.swap(queue);
    return taken;
}

ThreadContext &context()
{
    ThreadContext *tc = ThreadContext::current();
    if (!tc)
        fatal("cannot access a Thread Local Storage value during or after destruction");
    return *tc;
}

}  // namespace

Result<RuntimeCore *> RuntimeCore::create()
{
    uint32_t error = 0;
    cport::CompletionPort *port = cport::CompletionPort::create(error);
    if (!port)
        return IoError::os(error);
    auto *core = new RuntimeCore();
    core->port_ = port;
    return core;
}

void RuntimeCore::addOwner()
{
    owners_.fetch_add(1, std::memory_order_relaxed);
}

void RuntimeCore::releaseOwner()
{
    if (owners_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy();
}

void RuntimeCore::destroy()
{
    delete this;
}

RuntimeCore::~RuntimeCore()
{
    cport::CompletionPort::close(port_);
    completionBuffer_.clear();
    // Tasks that never ran: their bodies are destroyed with their records.
    for (Task *task : spawnQueue_)
        task->freeRecord();
    spawnQueue_.clear();
}

void RuntimeCore::wakeUp()
{
    if (wakePending_.exchange(true, std::memory_order_acq_rel))
        return;
    if (port_->post(0, WAKE_KEY, nullptr) != 0)
        fatal("failed to post a wake-up to the completion port");
}

void RuntimeCore::wakeTask(Task *task)
{
    {
        std::lock_guard<OneByteMutex> guard(wakeLock_);
        if (loopEnded_.load(std::memory_order_acquire))
            return;  // nothing will poll it again
        for (Task *queued : wakeQueue_) {
            if (queued == task)
                return;
        }
        // The queue holds an owner, so the entry stays valid until drained.
        task->addOwner();
        wakeQueue_.push_back(task);
    }
    wakeUp();
}

void RuntimeCore::enqueueSpawn(Task *task)
{
    {
        std::lock_guard<OneByteMutex> guard(spawnLock_);
        spawnQueue_.push_back(task);
    }
    wakeUp();
}

void RuntimeCore::enqueueCancel(CancelRequest request)
{
    {
        std::lock_guard<OneByteMutex> guard(cancelLock_);
        if (loopEnded_.load(std::memory_order_acquire))
            return;
        cancelQueue_.push_back(std::move(request));
    }
    wakeUp();
}

void RuntimeCore::releaseFromOtherThread(Task *task)
{
    // Once queued, the task (and the core owner it holds) may be freed by the
    // loop at any moment: keep the core alive until the wake-up is posted.
    addOwner();
    {
        std::lock_guard<OneByteMutex> guard(releaseLock_);
        if (!loopEnded_.load(std::memory_order_acquire)) {
            releaseQueue_.push_back(task);
            task = nullptr;
        }
    }
    if (task)
        task->freeRecord();  // the loop is over: no live set lists it any more
    else
        wakeUp();
    releaseOwner();
}

void RuntimeCore::postStop()
{
    if (port_->post(0, STOP_KEY, nullptr) != 0)
        fatal("failed to post the stop packet to the completion port");
}

bool RuntimeCore::pollCompletion(cport::OverlappedEntry &entry, uint32_t &error)
{
    if (!completionBuffer_.empty()) {
        entry = completionBuffer_.back();
        completionBuffer_.pop_back();
        return true;
    }
    cport::OverlappedEntry entries[kBatch];
    uint32_t n = 0;
    error = port_->dequeue(entries, kBatch, n, cport::CompletionPort::kInfinite, true);
    if (error != 0)
        return false;
    entry = entries[0];
    for (uint32_t i = 1; i < n; ++i)
        completionBuffer_.push_back(entries[i]);
    return true;
}

Result<void> RuntimeCore::run()
{
    for (uint64_t turn = 1;; ++turn) {
        if (turn % kAlertableSleepTurns == 0)
            port_->sleepAlertable();
        currentTask_.store(nullptr, std::memory_order_release);
        cport::OverlappedEntry entry;
        uint32_t error = 0;
        if (!pollCompletion(entry, error)) {
            if (error == cport::win::WAIT_IO_COMPLETION)
                continue;
            endLoop();
            return IoError::os(error);
        }
        if (entry.overlapped) {
            handleOverlapped(entry.overlapped);
        } else if (entry.completionKey == WAKE_KEY) {
            wakePending_.store(false, std::memory_order_release);
            drainQueues();
        } else if (entry.completionKey == STOP_KEY) {
            stopAll();
            return {};
        } else {
            fatal("unexpected completion key without an overlapped block");
        }
    }
}

void RuntimeCore::handleOverlapped(cport::Overlapped *overlapped)
{
    auto *record = win::OverlappedRecord::fromOverlapped(overlapped);
    if (record->state == win::OverlappedRecord::Abandoned) {
        win::OverlappedRecord::release(record);
        return;
    }
    uint64_t old = record->state;
    Waker stored = std::move(record->waker);
    record->state = win::OverlappedRecord::Completed;
    Task *owner = record->owner;
    if (!owner)
        fatal("a completed overlapped record has no task");
    // The record's owner count keeps the task valid through this whole step,
    // even if the poll below finishes the operation and releases the record.
    owner->addOwner();
    if (old == win::OverlappedRecord::Pending) {
        if (owner->ownWaker().empty() && !owner->finished())
            fatal("a task was polled without its own waker");
        if (!stored.sameAs(owner->ownWaker()))
            stored.wakeByRef();
    }
    if (!owner->finished()) {
        currentTask_.store(owner, std::memory_order_release);
        context().insertLive(owner);
        pollTask(owner);
    }
    stored.reset();
    owner->releaseOwner();
}

void RuntimeCore::pollTask(Task *task)
{
    if (task->pollBody())
        finishTask(task);
}

void RuntimeCore::finishTask(Task *task)
{
    task->setFinished();
    task->destroyBody();
    task->releaseOwnWaker();  // may free the record at once
}

void RuntimeCore::drainQueues()
{
    while (drainSpawnQueue()) {
    }
    while (drainWakeQueue()) {
    }
    while (drainCancelQueue()) {
    }
    while (drainReleaseQueue()) {
    }
}

bool RuntimeCore::drainSpawnQueue()
{
    std::vector<Task *> tasks = takeAll(spawnLock_, spawnQueue_);
    for (Task *task : tasks) {
        task->installOwnWaker();
        task->holdCore();
        currentTask_.store(task, std::memory_order_release);
        context().insertLive(task);
        pollTask(task);
    }
    return !tasks.empty();
}

bool RuntimeCore::drainWakeQueue()
{
    std::vector<Task *> tasks = takeAll(wakeLock_, wakeQueue_);
    for (Task *task : tasks) {
        if (!task->finished()) {
            currentTask_.store(task, std::memory_order_release);
            if (task->pollBody()) {
                finishTask(task);
                context().removeLive(task);
            }
        }
        task->releaseOwner();  // the queue's owner
    }
    return !tasks.empty();
}

bool RuntimeCore::drainCancelQueue()
{
    std::vector<CancelRequest> requests = takeAll(cancelLock_, cancelQueue_);
    currentTask_.store(nullptr, std::memory_order_release);
    for (CancelRequest &request : requests) {
        Task *task = request.task;
        // Not live: freed or never run. A live task at the same address that
        // belongs to another join state is a different task.
        if (!context().removeLive(task))
            continue;
        if (task->joinKey() != request.joinState.get()) {
            context().insertLive(task);
            continue;
        }
        if (task->finished() || !task->tryAddOwner())
            continue;  // finished, or waiting at zero in the release queue
        task->setFinished();  // held above while its body goes
        task->destroyBody();
        task->releaseOwnWaker();
        task->releaseOwner();
    }
    return !requests.empty();
}

bool RuntimeCore::drainReleaseQueue()
{
    std::vector<Task *> tasks = takeAll(releaseLock_, releaseQueue_);
    for (Task *task : tasks) {
        context().removeLive(task);
        task->freeRecord();
    }
    return !tasks.empty();
}

void RuntimeCore::stopAll()
{
    std::unordered_set<Task *> live = context().takeLive();
    // Hold every task first: destroying one body can release the last owner
    // of another task of the set, which must not be freed while listed here.
    // A task already at zero was released on another thread and waits in the
    // release queue, which endLoop drains.
    std::vector<Task *> held;
    held.reserve(live.size());
    for (Task *task : live) {
        if (task->tryAddOwner())
            held.push_back(task);
    }
    for (Task *task : held) {
        if (task->finished())
            continue;
        task->destroyBody();
        task->releaseOwnWaker();
    }
    for (Task *task : held)
        task->releaseOwner();
    endLoop();
}

void RuntimeCore::endLoop()
{
    currentTask_.store(nullptr, std::memory_order_release);
    loopEnded_.store(true, std::memory_order_release);
    releaseAbandonedInFlight();
    for (Task *task : takeAll(wakeLock_, wakeQueue_))
        task->releaseOwner();
    takeAll(cancelLock_, cancelQueue_);
    while (drainReleaseQueue()) {
    }
}

// Operations destroyed at stop were cancelled synchronously, so their
// completions are already in the port; take them now and free the records
// instead of leaving them and their tasks behind.
void RuntimeCore::releaseAbandonedInFlight()
{
    auto releaseIfAbandoned = [](const cport::OverlappedEntry &entry) {
        if (!entry.overlapped)
            return;
        auto *record = win::OverlappedRecord::fromOverlapped(entry.overlapped);
        if (record->state == win::OverlappedRecord::Abandoned)
            win::OverlappedRecord::release(record);
    };
    for (const cport::OverlappedEntry &entry : completionBuffer_)
        releaseIfAbandoned(entry);
    completionBuffer_.clear();
    cport::OverlappedEntry entries[kBatch];
    uint32_t n = 0;
    while (port_->dequeue(entries, kBatch, n, 0, false) == 0) {
        for (uint32_t i = 0; i < n; ++i)
            releaseIfAbandoned(entries[i]);
    }
}

}  // namespace urt::rt
