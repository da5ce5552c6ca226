#include "link/LinkOutput.h"

namespace proxy {

LinkOutput::LinkOutput(std::unique_ptr<LinkWriter> writer) : writer_(std::move(writer))
{
    batch_.reserve(kBatchLimit);
}

urt::Result<void> LinkOutput::push(std::span<const uint8_t> packet)
{
    if (failure_)
        return *failure_;
    if (queued_ == buffers_.size())
        buffers_.emplace_back();
    buffers_[queued_++].assign(packet.begin(), packet.end());
    if (queued_ < kBatchLimit)
        return {};
    return flush();
}

urt::Result<void> LinkOutput::flush()
{
    if (failure_)
        return *failure_;
    if (queued_ == 0)
        return {};
    batch_.assign(buffers_.begin(), buffers_.begin() + static_cast<std::ptrdiff_t>(queued_));
    queued_ = 0;
    urt::Result<void> written = writer_->writeBatch(batch_);
    if (!written)
        failure_ = written.error();
    return written;
}

}  // namespace proxy
