#pragma once
// The output side of the stack's link on a thread of its own, so that the
// stack thread only runs the stack: the stack thread queues copies of its
// outgoing packets, the output thread takes everything queued at once and
// hands it to the writer as one batch.
#include "link/LinkWriter.h"
#include "rt/Result.h"
#include "signal/Signal.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace proxy {

class LinkOutput {
public:
    // Packets waiting beyond this are dropped (TCP sends them again): the
    // stack must not outrun its link without bound.
    static constexpr std::size_t kQueueLimit = 4096;

    // `failed` is raised once when the writer fails; the thread is named
    // `threadName` (at most 15 characters).
    LinkOutput(std::unique_ptr<LinkWriter> writer, urt::signal::Signal failed, const std::string &threadName);
    // Drops what is still queued and joins the thread.
    ~LinkOutput();
    LinkOutput(const LinkOutput &) = delete;
    LinkOutput &operator=(const LinkOutput &) = delete;

    // Any thread: queues a copy of the packet; false when it was dropped
    // (queue full, or the writer has failed).
    bool push(std::span<const uint8_t> packet);
    // The writer's error, once it has failed.
    std::optional<urt::IoError> failure() const;
    uint64_t dropped() const;

private:
    void run();
    // Output thread: waits for packets; false when stopping.
    bool takeQueued(std::vector<std::vector<uint8_t>> &batch);
    void giveBack(std::vector<std::vector<uint8_t>> &batch);

    std::unique_ptr<LinkWriter> writer_;
    urt::signal::Signal failed_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::vector<uint8_t>> queued_;  // guarded by lock_
    std::vector<std::vector<uint8_t>> spare_;   // emptied buffers kept for reuse; guarded
    bool waiting_ = false;                      // the output thread sleeps; guarded
    bool stopping_ = false;                     // guarded
    std::optional<urt::IoError> failure_;       // guarded
    uint64_t dropped_ = 0;                      // guarded
    std::thread thread_;                        // last: started once the rest exists
};

}  // namespace proxy
