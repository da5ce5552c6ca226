#pragma once
// Joins: wait until every operation has completed and yield all outputs.
//   join(a, b, ...)  takes the operations by value and yields a tuple of their
//                    outputs in argument order.
//   joinAll(ops)     the same for a list of one kind: a vector of outputs in
//                    list order.
// Each poll polls the operations that have not completed yet; a completed one
// is destroyed at once and its output kept. Operations are never moved once
// the join holds them.
#include "rt/Poll.h"

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace urt::rt {

template <Pollable... Ops>
class Join {
public:
    using Output = std::tuple<PollOutput<Ops>...>;

    explicit Join(Ops... ops) : ops_(std::optional<Ops>(std::move(ops))...) {}

    Poll<Output> poll(Context &cx)
    {
        bool done = pollAll(cx, std::index_sequence_for<Ops...>{});
        if (!done)
            return std::nullopt;
        return take(std::index_sequence_for<Ops...>{});
    }

private:
    template <std::size_t... I>
    bool pollAll(Context &cx, std::index_sequence<I...>)
    {
        return (pollOne<I>(cx) & ...);
    }
    template <std::size_t I>
    bool pollOne(Context &cx)
    {
        auto &out = std::get<I>(outs_);
        if (out)
            return true;
        auto &op = std::get<I>(ops_);
        auto ready = op->poll(cx);
        if (!ready)
            return false;
        out.emplace(std::move(*ready));
        op.reset();
        return true;
    }
    template <std::size_t... I>
    Output take(std::index_sequence<I...>)
    {
        return Output(std::move(*std::get<I>(outs_))...);
    }

    std::tuple<std::optional<Ops>...> ops_;
    std::tuple<std::optional<PollOutput<Ops>>...> outs_;
};

template <Pollable... Ops>
Join<Ops...> join(Ops... ops)
{
    return Join<Ops...>(std::move(ops)...);
}

template <Pollable Op>
class JoinAll {
public:
    using Output = std::vector<PollOutput<Op>>;

    explicit JoinAll(std::vector<Op> ops) : ops_(ops.size()), outs_(ops.size())
    {
        for (std::size_t i = 0; i < ops.size(); ++i)
            ops_[i].emplace(std::move(ops[i]));
        pending_ = ops.size();
    }

    Poll<Output> poll(Context &cx)
    {
        for (std::size_t i = 0; i < ops_.size() && pending_ > 0; ++i) {
            if (!ops_[i])
                continue;
            auto ready = ops_[i]->poll(cx);
            if (!ready)
                continue;
            outs_[i].emplace(std::move(*ready));
            ops_[i].reset();
            --pending_;
        }
        if (pending_ > 0)
            return std::nullopt;
        Output out;
        out.reserve(outs_.size());
        for (auto &o : outs_)
            out.push_back(std::move(*o));
        return out;
    }

private:
    std::vector<std::optional<Op>> ops_;
    std::vector<std::optional<PollOutput<Op>>> outs_;
    std::size_t pending_ = 0;
};

template <Pollable Op>
JoinAll<Op> joinAll(std::vector<Op> ops)
{
    return JoinAll<Op>(std::move(ops));
}

}  // namespace urt::rt
