#pragma once
// PendingSet<Op>: an unordered set of pending operations of one kind.
// `push` adds one; `co_await set.next()` yields the output of whichever
// completes first, as an engaged optional, or nullopt at once when the set is
// empty. Each operation gets a waker of its own, so a wake-up re-polls only
// the operations that were woken, not the whole set. Destroying the set
// destroys (cancels) every operation still in it; wakers the operations left
// with other threads stay valid and only reach a shared cell.
#include "rt/Poll.h"
#include "rt/RefCounted.h"
#include "rt/Waker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace urt::rt {

template <Pollable Op>
class PendingSet {
    struct Shared final : RefCounted {
        std::mutex lock;
        Waker parent;                // the task awaiting next()
        std::vector<uint64_t> woken; // ids to poll, possibly repeated
    };
    struct EntryWake final : RefCounted {
        EntryWake(Ref<Shared> s, uint64_t i) : shared(std::move(s)), id(i) {}
        Ref<Shared> shared;
        uint64_t id;
    };
    struct Entry {
        std::unique_ptr<Op> op;
        Waker waker;
    };

public:
    using Output = PollOutput<Op>;

    class Next {
    public:
        explicit Next(PendingSet &set) : set_(set) {}
        Poll<std::optional<Output>> poll(Context &cx) { return set_.pollNext(cx); }

    private:
        PendingSet &set_;
    };

    PendingSet() : shared_(makeRef<Shared>()) {}
    PendingSet(const PendingSet &) = delete;
    PendingSet &operator=(const PendingSet &) = delete;
    ~PendingSet()
    {
        entries_.clear();
        Waker parent;
        std::lock_guard<std::mutex> g(shared_->lock);
        parent = std::move(shared_->parent);  // late wakers must not keep the task alive
    }

    void push(Op op)
    {
        uint64_t id = nextId_++;
        Entry entry{std::make_unique<Op>(std::move(op)), makeWaker(id)};
        entries_.emplace(id, std::move(entry));
        markWoken(shared_.get(), id);  // a new operation is polled at the next turn
    }

    Next next() { return Next(*this); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    Poll<std::optional<Output>> pollNext(Context &cx)
    {
        if (entries_.empty())
            return Poll<std::optional<Output>>(std::in_place);
        std::vector<uint64_t> woken;
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            if (shared_->parent.empty() || !shared_->parent.sameAs(cx.waker()))
                shared_->parent = cx.waker().clone();
            woken.swap(shared_->woken);
        }
        for (std::size_t i = 0; i < woken.size(); ++i) {
            auto it = entries_.find(woken[i]);
            if (it == entries_.end())
                continue;  // completed already, or listed twice
            Context entryCx(it->second.waker);
            auto out = it->second.op->poll(entryCx);
            if (!out)
                continue;
            entries_.erase(it);
            requeue(woken, i + 1);
            Poll<std::optional<Output>> ready(std::in_place);
            ready->emplace(std::move(*out));
            return ready;
        }
        return std::nullopt;
    }

    // Puts back the woken ids that were not looked at in this poll.
    void requeue(const std::vector<uint64_t> &woken, std::size_t from)
    {
        if (from >= woken.size())
            return;
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->woken.insert(shared_->woken.begin(), woken.begin() + from, woken.end());
    }

    static void markWoken(Shared *shared, uint64_t id)
    {
        Waker parent;
        {
            std::lock_guard<std::mutex> g(shared->lock);
            shared->woken.push_back(id);
            parent = shared->parent.clone();
        }
        parent.wake();
    }

    Waker makeWaker(uint64_t id)
    {
        EntryWake *wake = new EntryWake(shared_, id);
        return Waker(wake, &vtable);
    }

    static const EntryWake *entry(const void *data) { return static_cast<const EntryWake *>(data); }
    static inline const WakerVTable vtable = {
        [](const void *data) -> const void * {
            const_cast<EntryWake *>(entry(data))->addOwner();
            return data;
        },
        [](const void *data) {
            markWoken(entry(data)->shared.get(), entry(data)->id);
            const_cast<EntryWake *>(entry(data))->releaseOwner();
        },
        [](const void *data) { markWoken(entry(data)->shared.get(), entry(data)->id); },
        [](const void *data) { const_cast<EntryWake *>(entry(data))->releaseOwner(); },
    };

    Ref<Shared> shared_;
    std::map<uint64_t, Entry> entries_;
    uint64_t nextId_ = 0;
};

}  // namespace urt::rt
