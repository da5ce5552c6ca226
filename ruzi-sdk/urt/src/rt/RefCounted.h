#pragma once
// Shared blocks with an atomic owner count, released when the last owner goes.
#include <atomic>
#include <cstdint>
#include <utility>

namespace urt {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    void addOwner() { owners_.fetch_add(1, std::memory_order_relaxed); }
    void releaseOwner()
    {
        if (owners_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint64_t owners() const { return owners_.load(std::memory_order_acquire); }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<uint64_t> owners_{1};
};

// One owner of a RefCounted block.
template <class T>
class Ref {
public:
    Ref() = default;
    // Adopts the owner count that `block` was created with.
    static Ref adopt(T *block)
    {
        Ref r;
        r.block_ = block;
        return r;
    }
    Ref(const Ref &other) : block_(other.block_)
    {
        if (block_)
            block_->addOwner();
    }
    Ref(Ref &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    template <class U>
    Ref(Ref<U> &&other) noexcept : block_(other.detach()) {}
    Ref &operator=(Ref other) noexcept
    {
        std::swap(block_, other.block_);
        return *this;
    }
    ~Ref() { reset(); }

    void reset()
    {
        if (T *b = std::exchange(block_, nullptr))
            b->releaseOwner();
    }
    T *detach() { return std::exchange(block_, nullptr); }
    T *get() const { return block_; }
    T *operator->() const { return block_; }
    T &operator*() const { return *block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    T *block_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args &&...args)
{
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace urt
