#pragma once
// The handle through which the SDK creates and starts an executor.
#include "rt/Result.h"
#include "rt/RuntimeThread.h"

#include <string>

namespace urt::rt {

class RuntimeCore;

class MicroRT {
public:
    // Creates the completion port and the core. Returns the OS error when the
    // port cannot be created.
    static Result<MicroRT> create();

    MicroRT(MicroRT &&other) noexcept;
    MicroRT &operator=(MicroRT &&other) noexcept;
    MicroRT(const MicroRT &) = delete;
    ~MicroRT();

    // Starts the run loop on a new thread with this name and a 10 MiB stack.
    // Starting a runtime twice is fatal.
    Result<RuntimeThread> start(const std::string &name);

    // Spawning onto it from any thread: see rt/Spawn.h.
    RuntimeCore *core() const { return core_; }

    static constexpr std::size_t kStackSize = 10 * 1024 * 1024;

private:
    explicit MicroRT(RuntimeCore *core) : core_(core) {}
    RuntimeCore *core_ = nullptr;
};

}  // namespace urt::rt
