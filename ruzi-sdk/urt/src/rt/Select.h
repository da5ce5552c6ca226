#pragma once
// Selections over branches held by reference (a Fuse, or a Timer that is
// Done, counts as terminated and is skipped):
//   select(a, b, ...)      polls the live branches in order: the first branch
//                          that completes wins, lower positions first.
//   selectFair(a, b, ...)  the same, but every poll starts at a fresh
//                          pseudo-random position and wraps around, so a
//                          branch that is always ready cannot starve the others.
// Either is ready with the winner's output as the variant alternative of its
// position. The branches that lose stay suspended and can take part in the
// next selection; they are cancelled only when destroyed. A selection in which
// every branch is already terminated is a fatal error.
#include "rt/Fatal.h"
#include "rt/Poll.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <utility>
#include <variant>

namespace urt::rt {

namespace detail {

// A small per-thread generator for the starting position of fair selections.
inline uint32_t nextFairStart()
{
    thread_local uint32_t state = 0x9e3779b9u ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state));
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace detail

template <bool Fair, class... Branches>
class Select {
public:
    using Output = std::variant<PollOutput<Branches>...>;
    static constexpr std::size_t Count = sizeof...(Branches);

    explicit Select(Branches &...branches) : branches_(branches...) {}

    Poll<Output> poll(Context &cx)
    {
        Poll<Output> out;
        bool anyLive = false;
        const std::size_t start = Fair ? detail::nextFairStart() % Count : 0;
        for (std::size_t step = 0; step < Count && !out; ++step)
            pollAt(indexSequence(), (start + step) % Count, cx, out, anyLive);
        if (!out && !anyLive)
            fatal("all branches are disabled and there is no else branch");
        return out;
    }

private:
    static constexpr auto indexSequence() { return std::index_sequence_for<Branches...>{}; }

    template <std::size_t... I>
    void pollAt(std::index_sequence<I...>, std::size_t which, Context &cx, Poll<Output> &out, bool &anyLive)
    {
        ((I == which ? pollOne<I>(cx, out, anyLive) : void()), ...);
    }

    template <std::size_t I>
    void pollOne(Context &cx, Poll<Output> &out, bool &anyLive)
    {
        auto &branch = std::get<I>(branches_);
        if (branch.isTerminated())
            return;
        anyLive = true;
        if (auto ready = branch.poll(cx))
            out.emplace(std::in_place_index<I>, std::move(*ready));
    }

    std::tuple<Branches &...> branches_;
};

template <class... Branches>
Select<false, Branches...> select(Branches &...branches)
{
    return Select<false, Branches...>(branches...);
}

template <class... Branches>
Select<true, Branches...> selectFair(Branches &...branches)
{
    return Select<true, Branches...>(branches...);
}

}  // namespace urt::rt
