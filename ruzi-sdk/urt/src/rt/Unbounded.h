#pragma once
// An unbounded multi-producer channel. Senders are cloned with clone() and
// may send from any thread; sending never waits. The one receiver awaits
// `recv()`, which yields the next value as an engaged optional, or nullopt
// once every sender is gone and the queue is drained. Values arrive in the
// order they were sent by each sender. After the receiver is gone, send
// returns false and drops the value.
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Waker.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace urt::rt::unbounded {

template <class T>
struct Channel final : RefCounted {
    std::mutex lock;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiverGone = false;
    Waker waker;
};

template <class T>
class Sender {
public:
    explicit Sender(Ref<Channel<T>> channel) : channel_(std::move(channel)) {}
    Sender(Sender &&) = default;
    Sender(const Sender &) = delete;
    ~Sender() { release(); }

    Sender clone() const
    {
        {
            std::lock_guard<std::mutex> g(channel_->lock);
            ++channel_->senders;
        }
        return Sender(Ref<Channel<T>>(channel_));
    }

    bool send(T value) const
    {
        Waker waker;
        {
            std::lock_guard<std::mutex> g(channel_->lock);
            if (channel_->receiverGone)
                return false;
            channel_->queue.push_back(std::move(value));
            waker = std::move(channel_->waker);
        }
        waker.wake();
        return true;
    }

private:
    void release()
    {
        if (!channel_)
            return;
        Waker waker;
        {
            std::lock_guard<std::mutex> g(channel_->lock);
            if (--channel_->senders == 0)
                waker = std::move(channel_->waker);
        }
        waker.wake();
        channel_.reset();
    }

    Ref<Channel<T>> channel_;
};

template <class T>
class Receiver {
public:
    class Recv {
    public:
        explicit Recv(Receiver &r) : receiver_(r) {}
        Poll<std::optional<T>> poll(Context &cx) { return receiver_.pollRecv(cx); }

    private:
        Receiver &receiver_;
    };

    explicit Receiver(Ref<Channel<T>> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver &&) = default;
    ~Receiver()
    {
        if (!channel_)
            return;
        std::deque<T> dropped;
        Waker waker;
        std::lock_guard<std::mutex> g(channel_->lock);
        channel_->receiverGone = true;
        dropped.swap(channel_->queue);
        waker = std::move(channel_->waker);
    }

    Recv recv() { return Recv(*this); }

    // The next value if one is queued now.
    std::optional<T> tryRecv()
    {
        std::lock_guard<std::mutex> g(channel_->lock);
        return popLocked();
    }

private:
    Poll<std::optional<T>> pollRecv(Context &cx)
    {
        std::lock_guard<std::mutex> g(channel_->lock);
        if (auto value = popLocked())
            return std::optional<T>(std::move(value));
        if (channel_->senders == 0)
            return std::optional<T>();
        channel_->waker = cx.waker().clone();
        return std::nullopt;
    }
    std::optional<T> popLocked()
    {
        if (channel_->queue.empty())
            return std::nullopt;
        std::optional<T> out(std::move(channel_->queue.front()));
        channel_->queue.pop_front();
        return out;
    }

    Ref<Channel<T>> channel_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel()
{
    Ref<Channel<T>> channel = makeRef<Channel<T>>();
    Ref<Channel<T>> second = channel;
    return {Sender<T>(std::move(channel)), Receiver<T>(std::move(second))};
}

}  // namespace urt::rt::unbounded
