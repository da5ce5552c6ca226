#pragma once
// A started runtime: one owner of its core and its thread. Destroying it
// without joining detaches the thread.
#include "rt/Result.h"

#include <memory>
#include <pthread.h>

namespace urt::rt {

class RuntimeCore;
struct RuntimeThreadState;

class RuntimeThread {
public:
    RuntimeThread(RuntimeThread &&other) noexcept;
    RuntimeThread &operator=(RuntimeThread &&other) noexcept;
    RuntimeThread(const RuntimeThread &) = delete;
    ~RuntimeThread();

    // Waits for the thread and returns the loop's result: success after a
    // stop, or the OS error that ended it. A second join is fatal.
    Result<void> join();
    RuntimeCore *core() const { return core_; }

private:
    friend class MicroRT;
    RuntimeThread(RuntimeCore *core, pthread_t thread, std::shared_ptr<RuntimeThreadState> state);
    void releaseCore();

    RuntimeCore *core_ = nullptr;
    bool hasThread_ = false;
    pthread_t thread_{};
    std::shared_ptr<RuntimeThreadState> state_;
};

}  // namespace urt::rt
