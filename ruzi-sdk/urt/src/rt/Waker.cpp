#include "rt/Waker.h"

namespace urt {

Waker &Waker::operator=(Waker &&other) noexcept
{
    if (this != &other) {
        reset();
        data_ = other.data_;
        vtable_ = std::exchange(other.vtable_, nullptr);
    }
    return *this;
}

Waker Waker::clone() const
{
    if (!vtable_)
        return Waker();
    return Waker(vtable_->clone(data_), vtable_);
}

void Waker::wake()
{
    if (const WakerVTable *table = std::exchange(vtable_, nullptr))
        table->wake(data_);
}

void Waker::wakeByRef() const
{
    if (vtable_)
        vtable_->wakeByRef(data_);
}

void Waker::reset()
{
    if (const WakerVTable *table = std::exchange(vtable_, nullptr))
        table->release(data_);
}

bool Waker::sameAs(const Waker &other) const
{
    if (!vtable_ || !other.vtable_)
        return false;
    if (data_ != other.data_)
        return false;
    return vtable_ == other.vtable_ ||
           (vtable_->clone == other.vtable_->clone && vtable_->wake == other.vtable_->wake &&
            vtable_->wakeByRef == other.vtable_->wakeByRef && vtable_->release == other.vtable_->release);
}

}  // namespace urt
