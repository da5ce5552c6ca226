#pragma once
// The body the runtime actually runs for a spawned body: runs it, and when it
// completes stores its output in the join state and wakes the joiner.
#include "rt/Fatal.h"
#include "rt/JoinState.h"
#include "rt/Task.h"

#include <mutex>
#include <new>
#include <optional>

namespace urt::rt {

template <Pollable F>
class SpawnWrapper {
public:
    using Out = PollOutput<F>;
    enum Progress : uint8_t { NotStarted = 0, Returned = 1, Failed = 2, Suspended = 3 };

    SpawnWrapper(F body, Ref<JoinState<Out>> state, Ref<JoinWaker> waker)
        : body_(std::move(body)), state_(std::move(state)), waker_(std::move(waker))
    {
    }
    ~SpawnWrapper()
    {
        if (progress_ == NotStarted || progress_ == Suspended) {
            body_.reset();
            markDropped();
        }
    }

    bool poll(Context &cx)
    {
        if (progress_ == Returned || progress_ == Failed)
            fatal("`async fn` resumed after completion");
        progress_ = Failed;  // stays so if the body ends in a fatal error
        Poll<Out> out = body_->poll(cx);
        if (!out) {
            progress_ = Suspended;
            return false;
        }
        body_.reset();
        complete(std::move(*out));
        progress_ = Returned;
        return true;
    }

    static const BodyVTable table;

private:
    void complete(Out out)
    {
        Waker joiner;
        state_->lock.lock();
        state_->result.emplace(std::move(out));
        state_->finished = true;
        waker_->lock.lock();
        joiner = std::move(waker_->waker);
        joiner.wake();  // only queues the joining task; takes none of these locks
        state_->lock.unlock();
        waker_->lock.unlock();
        state_.reset();
        waker_.reset();
    }
    void markDropped()
    {
        Waker joiner;
        {
            std::lock_guard<OneByteMutex> a(state_->lock);
            std::lock_guard<OneByteMutex> b(waker_->lock);
            state_->dropped = true;
            joiner = std::move(waker_->waker);
        }
        joiner.wake();
        state_.reset();
        waker_.reset();
    }

    std::optional<F> body_;
    Ref<JoinState<Out>> state_;
    Ref<JoinWaker> waker_;
    Progress progress_ = NotStarted;
};

template <Pollable F>
const BodyVTable SpawnWrapper<F>::table = {
    [](void *data) { static_cast<SpawnWrapper *>(data)->~SpawnWrapper(); },
    sizeof(SpawnWrapper),
    alignof(SpawnWrapper),
    [](void *data, Context &cx) { return static_cast<SpawnWrapper *>(data)->poll(cx); },
};

}  // namespace urt::rt
