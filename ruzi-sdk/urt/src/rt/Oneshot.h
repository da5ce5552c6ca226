#pragma once
// A one-shot channel: one Sender, one Receiver, one value. Awaiting the
// receiver yields the value as an engaged optional once it is sent, or nullopt
// (cancelled) when the sender is destroyed without sending; destroying the
// sender wakes the waiting task. Sender and receiver may live on different
// threads (a system callback thread may send).
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Waker.h"

#include <mutex>
#include <optional>
#include <utility>

namespace urt::rt::oneshot {

template <class T>
struct State final : RefCounted {
    std::mutex lock;
    std::optional<T> value;
    bool senderGone = false;
    bool receiverGone = false;
    Waker waker;
};

template <class T>
class Sender {
public:
    explicit Sender(Ref<State<T>> state) : state_(std::move(state)) {}
    Sender(Sender &&) = default;
    Sender &operator=(Sender &&other) noexcept
    {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { close(); }

    // Hands the value to the receiver; false (and the value is dropped) when
    // the receiver is gone. Consumes the sender.
    bool send(T value) &&
    {
        Waker waker;
        bool delivered = false;
        {
            std::lock_guard<std::mutex> g(state_->lock);
            if (!state_->receiverGone) {
                state_->value.emplace(std::move(value));
                delivered = true;
            }
            state_->senderGone = true;
            waker = std::move(state_->waker);
        }
        waker.wake();
        state_.reset();
        return delivered;
    }

    bool isClosed() const
    {
        std::lock_guard<std::mutex> g(state_->lock);
        return state_->receiverGone;
    }

private:
    void close()
    {
        if (!state_)
            return;
        Waker waker;
        {
            std::lock_guard<std::mutex> g(state_->lock);
            state_->senderGone = true;
            waker = std::move(state_->waker);
        }
        waker.wake();
        state_.reset();
    }

    Ref<State<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(Ref<State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver &&) = default;
    ~Receiver()
    {
        if (!state_)
            return;
        Waker dropped;
        {
            std::lock_guard<std::mutex> g(state_->lock);
            state_->receiverGone = true;
            dropped = std::move(state_->waker);
            state_->value.reset();
        }
    }

    Poll<std::optional<T>> poll(Context &cx)
    {
        std::lock_guard<std::mutex> g(state_->lock);
        if (state_->value) {
            std::optional<T> out = std::move(state_->value);
            state_->value.reset();
            return out;
        }
        if (state_->senderGone)
            return std::optional<T>();
        state_->waker = cx.waker().clone();
        return std::nullopt;
    }

private:
    Ref<State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel()
{
    Ref<State<T>> state = makeRef<State<T>>();
    Ref<State<T>> second = state;
    return {Sender<T>(std::move(state)), Receiver<T>(std::move(second))};
}

}  // namespace urt::rt::oneshot
