#pragma once
// The test rig's link input on a thread of its own: reads what the TUN
// yields into batches of concatenated packets (at most 131,070 bytes, as the
// tunnel's receive path makes them) and raises a signal for the stack
// thread, which takes them with take().
#include "signal/Signal.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace proxy::test {

class TunReader {
public:
    static constexpr std::size_t kBatchBytes = 131070;

    TunReader(int tunFd, urt::signal::Signal ready);
    ~TunReader();
    TunReader(const TunReader &) = delete;
    TunReader &operator=(const TunReader &) = delete;

    // Every batch read so far, oldest first.
    std::deque<std::vector<uint8_t>> take();

private:
    void run();

    int fd_;
    int stopFd_;
    urt::signal::Signal ready_;
    std::mutex lock_;
    std::deque<std::vector<uint8_t>> batches_;  // guarded by lock_
    std::thread thread_;
};

}  // namespace proxy::test
