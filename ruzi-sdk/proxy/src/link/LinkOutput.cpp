#include "link/LinkOutput.h"

#include <pthread.h>

namespace proxy {

LinkOutput::LinkOutput(std::unique_ptr<LinkWriter> writer, urt::signal::Signal failed, const std::string &threadName)
    : writer_(std::move(writer)), failed_(std::move(failed))
{
    thread_ = std::thread([this] { run(); });
    ::pthread_setname_np(thread_.native_handle(), threadName.substr(0, 15).c_str());
}

LinkOutput::~LinkOutput()
{
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LinkOutput::push(std::span<const uint8_t> packet)
{
    bool wakeUp = false;
    {
        std::lock_guard g(lock_);
        if (failure_ || queued_.size() >= kQueueLimit) {
            ++dropped_;
            return false;
        }
        std::vector<uint8_t> copy;
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        }
        copy.assign(packet.begin(), packet.end());
        queued_.push_back(std::move(copy));
        wakeUp = waiting_;
        waiting_ = false;
    }
    if (wakeUp)  // only a sleeping thread costs a wake-up
        wake_.notify_one();
    return true;
}

std::optional<urt::IoError> LinkOutput::failure() const
{
    std::lock_guard g(lock_);
    return failure_;
}

uint64_t LinkOutput::dropped() const
{
    std::lock_guard g(lock_);
    return dropped_;
}

bool LinkOutput::takeQueued(std::vector<std::vector<uint8_t>> &batch)
{
    std::unique_lock g(lock_);
    while (queued_.empty() && !stopping_) {
        waiting_ = true;
        wake_.wait(g);
    }
    waiting_ = false;
    if (stopping_)
        return false;
    batch.swap(queued_);
    return true;
}

void LinkOutput::giveBack(std::vector<std::vector<uint8_t>> &batch)
{
    std::lock_guard g(lock_);
    for (std::vector<uint8_t> &buffer : batch)
        if (spare_.size() < kQueueLimit)
            spare_.push_back(std::move(buffer));
    batch.clear();
}

void LinkOutput::run()
{
    std::vector<std::vector<uint8_t>> batch;
    std::vector<std::span<const uint8_t>> packets;
    while (takeQueued(batch)) {
        packets.assign(batch.begin(), batch.end());
        urt::Result<void> written = writer_->writeBatch(packets);
        giveBack(batch);
        if (!written) {
            {
                std::lock_guard g(lock_);
                failure_ = written.error();
                dropped_ += queued_.size();
                queued_.clear();
            }
            failed_.raise();
            return;
        }
    }
}

}  // namespace proxy
