#pragma once
// A waker: a data pointer and a table of clone, wake, wake by reference and
// release. Move-only; copies are made with clone(), which is what keeps the
// owner counts of tasks honest.
#include <utility>

namespace urt {

struct WakerVTable {
    const void *(*clone)(const void *data);
    void (*wake)(const void *data);
    void (*wakeByRef)(const void *data);
    void (*release)(const void *data);
};

class Waker {
public:
    Waker() = default;
    Waker(const void *data, const WakerVTable *vtable) : data_(data), vtable_(vtable) {}
    Waker(Waker &&other) noexcept : data_(other.data_), vtable_(std::exchange(other.vtable_, nullptr)) {}
    Waker &operator=(Waker &&other) noexcept;
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;
    ~Waker() { reset(); }

    bool empty() const { return vtable_ == nullptr; }
    Waker clone() const;
    // Schedules the target and consumes this waker.
    void wake();
    void wakeByRef() const;
    // Releases the waker held, if any; the slot is empty afterwards.
    void reset();
    // Drops the waker without releasing it (its owner is being freed).
    void forget() { vtable_ = nullptr; }
    // Same data and the same four operations.
    bool sameAs(const Waker &other) const;
    const void *data() const { return data_; }

private:
    const void *data_ = nullptr;
    const WakerVTable *vtable_ = nullptr;
};

// What a poll receives: the waker of the task being polled.
class Context {
public:
    explicit Context(const Waker &waker) : waker_(waker) {}
    const Waker &waker() const { return waker_; }

private:
    const Waker &waker_;
};

}  // namespace urt
