#pragma once
// The spawner's side of a task. Awaiting it yields the body's output once, as
// an engaged optional; nullopt means the task was destroyed without
// completing (runtime stop). Destroying the handle detaches the task;
// cancel() consumes it and asks the runtime to destroy the body.
#include "rt/JoinState.h"
#include "rt/RuntimeCore.h"

#include <mutex>
#include <utility>

namespace urt::rt {

template <class Out>
class [[nodiscard]] JoinHandle {
public:
    JoinHandle(RuntimeCore *core, Ref<JoinState<Out>> state, Ref<JoinWaker> waker, Task *task)
        : core_(core), state_(std::move(state)), waker_(std::move(waker)), task_(task)
    {
        core_->addOwner();
    }
    JoinHandle(JoinHandle &&other) noexcept
        : core_(std::exchange(other.core_, nullptr)),
          state_(std::move(other.state_)),
          waker_(std::move(other.waker_)),
          task_(other.task_)
    {
    }
    JoinHandle(const JoinHandle &) = delete;
    JoinHandle &operator=(JoinHandle &&) = delete;
    ~JoinHandle() { release(); }

    Poll<std::optional<Out>> poll(Context &cx)
    {
        if (!state_)
            fatal("polled a join handle that was cancelled");
        std::lock_guard<OneByteMutex> a(state_->lock);
        if (state_->result) {
            std::optional<Out> out = std::move(state_->result);
            state_->result.reset();
            return out;
        }
        if (state_->dropped && !state_->finished)
            return std::optional<Out>();
        std::lock_guard<OneByteMutex> b(waker_->lock);
        waker_->waker = cx.waker().clone();
        return std::nullopt;
    }

    // Asks the runtime to cancel the task unless it has visibly finished.
    void cancel() &&
    {
        if (!state_)
            return;
        bool finished;
        {
            std::lock_guard<OneByteMutex> guard(state_->lock);
            finished = state_->finished || state_->dropped;
        }
        if (!finished)
            core_->enqueueCancel(CancelRequest{task_, Ref<RefCounted>(Ref<JoinState<Out>>(state_))});
        release();
    }

    // Whether the body has completed (its output may already have been taken).
    bool isFinished() const
    {
        std::lock_guard<OneByteMutex> guard(state_->lock);
        return state_->finished;
    }

private:
    void release()
    {
        if (RuntimeCore *core = std::exchange(core_, nullptr))
            core->releaseOwner();
        state_.reset();
        waker_.reset();
    }

    RuntimeCore *core_;
    Ref<JoinState<Out>> state_;
    Ref<JoinWaker> waker_;
    Task *task_;  // a key for cancel requests only, never dereferenced here
};

}  // namespace urt::rt
