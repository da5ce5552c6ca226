#pragma once
// A branch for selections: holds an operation and destroys it the moment it
// completes (a socket operation's record is already released then), after
// which the branch is terminated and stays pending.
#include "rt/Poll.h"

#include <optional>
#include <utility>

namespace urt::rt {

template <Pollable Op>
class Fuse {
public:
    Fuse() = default;
    explicit Fuse(Op op) : op_(std::move(op)) {}

    bool isTerminated() const { return !op_.has_value(); }
    // Starts a new operation in a terminated branch (or replaces a pending one,
    // which is destroyed and so cancelled).
    void set(Op op) { op_.emplace(std::move(op)); }

    Poll<PollOutput<Op>> poll(Context &cx)
    {
        if (!op_)
            return std::nullopt;
        Poll<PollOutput<Op>> out = op_->poll(cx);
        if (out)
            op_.reset();
        return out;
    }

private:
    std::optional<Op> op_;
};

}  // namespace urt::rt
