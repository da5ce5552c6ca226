#pragma once
// The one-byte mutex of the runtime's small shared cells: 0 free, 1 held; a
// contended lock parks the thread on the byte.
#include <atomic>
#include <cstdint>

namespace urt {

class OneByteMutex {
public:
    void lock()
    {
        while (state_.exchange(1, std::memory_order_acquire) != 0)
            state_.wait(1, std::memory_order_relaxed);
    }
    void unlock()
    {
        state_.store(0, std::memory_order_release);
        state_.notify_one();
    }

private:
    std::atomic<uint8_t> state_{0};
};

}  // namespace urt
