#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The messages the push channel has handed to the commit worker and the
// worker has not taken in yet. The channel waits while a window of them is
// outstanding, so a long backlog stays on the server (the socket is not read
// meanwhile and TCP holds the sender back) instead of piling up in the
// worker's event queue. A worker that takes nothing in for the whole
// patience is not waited for again until it has caught up with the window.
// Thread-safe.
class ZemvoCommitHandOff
{
public:
    static constexpr int defaultWindow = 256;
    static constexpr std::chrono::milliseconds defaultPatience{5000};

    explicit ZemvoCommitHandOff(int window = defaultWindow, std::chrono::milliseconds patience = defaultPatience);
    ZemvoCommitHandOff(const ZemvoCommitHandOff &) = delete;
    ZemvoCommitHandOff &operator=(const ZemvoCommitHandOff &) = delete;

    // The channel's side: waits for room in the window, then counts the
    // message as handed. False only for the call whose patience ran out.
    bool hand();
    // The worker's side: a message handed over was taken in.
    void taken();
    int outstanding() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    const int m_window;
    const std::chrono::milliseconds m_patience;
    int m_outstanding = 0;
    bool m_stalled = false;
};
