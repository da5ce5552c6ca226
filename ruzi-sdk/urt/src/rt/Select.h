#pragma once
// select(a, b, ...): polls, in order, the branches that are not terminated
// (a Fuse, or a Timer that is Done) and is ready with the output of the first
// that completes, as the variant alternative of its position. Branches are
// held by reference: the ones that lose stay suspended and can take part in
// the next selection; they are cancelled only when destroyed. A selection in
// which every branch is already terminated is a fatal error.
#include "rt/Fatal.h"
#include "rt/Poll.h"

#include <tuple>
#include <utility>
#include <variant>

namespace urt::rt {

template <class... Branches>
class Select {
public:
    using Output = std::variant<PollOutput<Branches>...>;

    explicit Select(Branches &...branches) : branches_(branches...) {}

    Poll<Output> poll(Context &cx)
    {
        Poll<Output> out;
        bool anyLive = false;
        pollFrom<0>(cx, out, anyLive);
        if (!out && !anyLive)
            fatal("all branches are disabled and there is no else branch");
        return out;
    }

private:
    template <std::size_t I>
    void pollFrom(Context &cx, Poll<Output> &out, bool &anyLive)
    {
        if constexpr (I < sizeof...(Branches)) {
            auto &branch = std::get<I>(branches_);
            if (!branch.isTerminated()) {
                anyLive = true;
                if (auto ready = branch.poll(cx)) {
                    out.emplace(std::in_place_index<I>, std::move(*ready));
                    return;
                }
            }
            pollFrom<I + 1>(cx, out, anyLive);
        }
    }

    std::tuple<Branches &...> branches_;
};

template <class... Branches>
Select<Branches...> select(Branches &...branches)
{
    return Select<Branches...>(branches...);
}

}  // namespace urt::rt
