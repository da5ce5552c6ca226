#pragma once
// Poll results: an awaitable operation returns its output when ready and
// nullopt while pending. Operations without an output return Unit.
#include <optional>
#include <type_traits>
#include <utility>

namespace urt {

struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

template <class T>
using Poll = std::optional<T>;

template <class T>
using OutputOf = std::conditional_t<std::is_void_v<T>, Unit, T>;

class Context;

// Anything with `Poll<X> poll(Context&)` can be awaited by a task body.
template <class P>
concept Pollable = requires(P &p, Context &cx) {
    { p.poll(cx) };
    typename decltype(p.poll(cx))::value_type;
};

template <Pollable P>
using PollOutput = typename decltype(std::declval<P &>().poll(std::declval<Context &>()))::value_type;

}  // namespace urt
