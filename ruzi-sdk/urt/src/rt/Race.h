#pragma once
// raceOk(ops): runs operations whose outputs are results (anything with
// `ok()`) side by side; the first success wins. On every poll the operations
// still running are polled in list order, so when several succeed at the same
// wake-up the earliest in the list wins. A failed operation is destroyed at
// once and its error dropped, unless it was the last one left: then the race
// is ready with that error. The losers are destroyed as soon as a winner is
// known. Operations are never moved once the race holds them.
#include "rt/Fatal.h"
#include "rt/Poll.h"

#include <optional>
#include <utility>
#include <vector>

namespace urt::rt {

template <Pollable Op>
class RaceOk {
public:
    using Output = PollOutput<Op>;

    explicit RaceOk(std::vector<Op> ops) : ops_(ops.size())
    {
        if (ops.empty())
            fatal("raceOk over no operations");
        for (std::size_t i = 0; i < ops.size(); ++i)
            ops_[i].emplace(std::move(ops[i]));
        live_ = ops.size();
    }
    RaceOk(RaceOk &&) = default;

    Poll<Output> poll(Context &cx)
    {
        if (live_ == 0)
            fatal("raceOk polled after completion");
        for (auto &op : ops_) {
            if (!op)
                continue;
            Poll<Output> out = op->poll(cx);
            if (!out)
                continue;
            op.reset();
            --live_;
            if (out->ok() || live_ == 0) {
                clear();
                return out;
            }
        }
        return std::nullopt;
    }

    // How many operations are still running.
    std::size_t live() const { return live_; }

private:
    void clear()
    {
        for (auto &op : ops_)
            op.reset();
        live_ = 0;
    }

    std::vector<std::optional<Op>> ops_;
    std::size_t live_ = 0;
};

template <Pollable Op>
RaceOk<Op> raceOk(std::vector<Op> ops)
{
    return RaceOk<Op>(std::move(ops));
}

}  // namespace urt::rt
