#pragma once
// `Async<T>`: the coroutine type of task bodies. It is lazy and poll-driven:
// nothing runs until it is polled, and each poll resumes it up to its next
// suspension. `co_await x` accepts anything Pollable (socket operations,
// timers, join handles, other Async values); the awaited object is polled
// again, with the new waker, on every later poll until it is ready.
// Destroying an Async destroys its frame and with it every pending operation,
// which cancels itself.
#include "rt/Fatal.h"
#include "rt/Poll.h"
#include "rt/Waker.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace urt {

namespace detail {

struct PromiseCore {
    Context *context = nullptr;             // set while the coroutine runs
    void *leaf = nullptr;                   // the awaiter it is suspended on
    bool (*leafPoll)(void *, Context &) = nullptr;

    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { fatal("an exception escaped a task body"); }
};

template <class P>
class LeafAwaiter {
public:
    using Out = PollOutput<P>;
    explicit LeafAwaiter(P &p) : pollable_(p) {}

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> h)
    {
        PromiseCore &core = h.promise();
        if (tryPoll(*core.context))
            return false;  // ready now: go on without suspending
        core.leaf = this;
        core.leafPoll = &LeafAwaiter::pollThunk;
        return true;
    }
    Out await_resume() { return std::move(*out_); }

private:
    bool tryPoll(Context &cx)
    {
        auto r = pollable_.poll(cx);
        if (!r)
            return false;
        out_.emplace(std::move(*r));
        return true;
    }
    static bool pollThunk(void *self, Context &cx) { return static_cast<LeafAwaiter *>(self)->tryPoll(cx); }

    P &pollable_;
    std::optional<Out> out_;
};

template <class T>
struct Promise;

}  // namespace detail

template <class T>
class [[nodiscard]] Async {
public:
    using promise_type = detail::Promise<T>;
    using Out = OutputOf<T>;

    Async(Async &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async &operator=(Async &&other) noexcept
    {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Async(const Async &) = delete;
    ~Async() { destroy(); }

    Poll<Out> poll(Context &cx)
    {
        if (!handle_ || handle_.done())
            fatal("`async fn` resumed after completion");
        auto &p = handle_.promise();
        if (p.leafPoll) {
            if (!p.leafPoll(p.leaf, cx))
                return std::nullopt;
            p.leafPoll = nullptr;
            p.leaf = nullptr;
        }
        p.context = &cx;
        handle_.resume();
        p.context = nullptr;
        if (!handle_.done())
            return std::nullopt;
        return p.take();
    }

private:
    friend struct detail::Promise<T>;
    explicit Async(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void destroy()
    {
        if (handle_)
            std::exchange(handle_, {}).destroy();
    }
    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <class T>
struct Promise : PromiseCore {
    std::optional<T> result;
    Async<T> get_return_object() { return Async<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template <class U>
    void return_value(U &&value)
    {
        result.emplace(std::forward<U>(value));
    }
    template <class P>
        requires Pollable<std::remove_reference_t<P>>
    LeafAwaiter<std::remove_reference_t<P>> await_transform(P &&p)
    {
        return LeafAwaiter<std::remove_reference_t<P>>(p);
    }
    Poll<T> take() { return std::move(result); }
};

template <>
struct Promise<void> : PromiseCore {
    Async<void> get_return_object() { return Async<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    void return_void() {}
    template <class P>
        requires Pollable<std::remove_reference_t<P>>
    LeafAwaiter<std::remove_reference_t<P>> await_transform(P &&p)
    {
        return LeafAwaiter<std::remove_reference_t<P>>(p);
    }
    Poll<Unit> take() { return Unit{}; }
};

}  // namespace detail

}  // namespace urt
