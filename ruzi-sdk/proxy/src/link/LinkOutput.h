#pragma once
// The output side of the stack's link: the stack thread queues copies of its
// outgoing packets and writes what it queued as one batch before it waits
// again, on its own thread. A hand-off to another thread would put a second
// wake-up into every round trip of a connection's window.
#include "link/LinkWriter.h"
#include "rt/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace proxy {

class LinkOutput {
public:
    // A batch this long is written at once, so a burst of the stack never
    // waits long nor grows without bound.
    static constexpr std::size_t kBatchLimit = 256;

    explicit LinkOutput(std::unique_ptr<LinkWriter> writer);
    LinkOutput(const LinkOutput &) = delete;
    LinkOutput &operator=(const LinkOutput &) = delete;

    // Queues a copy of the packet; a full batch is written then. Yields the
    // writer's error, which ends the output: nothing is taken afterwards.
    urt::Result<void> push(std::span<const uint8_t> packet);
    // Writes what is queued, in order.
    urt::Result<void> flush();
    bool empty() const { return queued_ == 0; }
    // The writer's error, once it has failed.
    const std::optional<urt::IoError> &failure() const { return failure_; }

private:
    std::unique_ptr<LinkWriter> writer_;
    // Reused buffers: the first queued_ hold this batch's packets.
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<std::span<const uint8_t>> batch_;
    std::size_t queued_ = 0;
    std::optional<urt::IoError> failure_;
};

}  // namespace proxy
