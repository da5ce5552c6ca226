#include "signal/Signal.h"

namespace urt::signal {

Signal Signal::create()
{
    return Signal(makeRef<Flag>(), makeRef<Slot>());
}

void Signal::raise() const
{
    if (flag_->raised.exchange(true, std::memory_order_acq_rel))
        return;
    Waker waker;
    {
        std::lock_guard<std::mutex> guard(slot_->lock);
        waker = std::move(slot_->waker);
    }
    waker.wake();
}

Poll<Unit> Signal::Wait::poll(Context &cx)
{
    if (flag_->raised.exchange(false, std::memory_order_acq_rel))
        return Unit{};
    {
        std::lock_guard<std::mutex> guard(slot_->lock);
        slot_->waker = cx.waker().clone();
    }
    // A raise between the first check and storing the waker found no waker.
    if (flag_->raised.exchange(false, std::memory_order_acq_rel))
        return Unit{};
    return std::nullopt;
}

}  // namespace urt::signal
