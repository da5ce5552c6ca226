#include "rt/RuntimeThread.h"

#include "rt/Fatal.h"
#include "rt/RuntimeCore.h"
#include "rt/RuntimeThreadState.h"

#include <utility>

namespace urt::rt {

RuntimeThread::RuntimeThread(RuntimeCore *core, pthread_t thread, std::shared_ptr<RuntimeThreadState> state)
    : core_(core), hasThread_(true), thread_(thread), state_(std::move(state))
{
}

RuntimeThread::RuntimeThread(RuntimeThread &&other) noexcept
    : core_(std::exchange(other.core_, nullptr)),
      hasThread_(std::exchange(other.hasThread_, false)),
      thread_(other.thread_),
      state_(std::move(other.state_))
{
}

RuntimeThread &RuntimeThread::operator=(RuntimeThread &&other) noexcept
{
    if (this != &other) {
        this->~RuntimeThread();
        new (this) RuntimeThread(std::move(other));
    }
    return *this;
}

RuntimeThread::~RuntimeThread()
{
    if (hasThread_)
        pthread_detach(thread_);
    releaseCore();
}

void RuntimeThread::releaseCore()
{
    if (RuntimeCore *core = std::exchange(core_, nullptr))
        core->releaseOwner();
}

Result<void> RuntimeThread::join()
{
    if (!hasThread_)
        fatal("called `join` on a runtime thread that was already joined");
    hasThread_ = false;
    pthread_join(thread_, nullptr);
    std::optional<Result<void>> result;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        result = std::move(state_->result);
    }
    releaseCore();
    if (!result)
        fatal("the runtime thread ended without a result");
    return std::move(*result);
}

}  // namespace urt::rt
