/*
 * Bounds a producer with a mutex-guarded count: hand() waits for room and raises the count,
 * taken() lowers it and wakes one waiter.
 */
#include "ZemvoCommitHandOff.h"

#include <algorithm>

ZemvoCommitHandOff::ZemvoCommitHandOff(int window, std::chrono::milliseconds patience)
    : m_window(std::max(1, window))
    , m_patience(patience)
{
}

bool ZemvoCommitHandOff::hand()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool roomFound = true;
    if (!m_stalled) {
        roomFound = m_room.wait_for(lock, m_patience, [this]() { return m_outstanding < m_window; });
        m_stalled = !roomFound;
    }
    // Counted after a timeout too, so the count can pass the window: with window 2 and 3
    // outstanding, the second taken() ends the stall.
    ++m_outstanding;
    return roomFound;
}

void ZemvoCommitHandOff::taken()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Messages handed to the worker by anyone else were never counted.
        if (m_outstanding == 0)
            return;
        --m_outstanding;
        if (m_outstanding < m_window)
            m_stalled = false;
    }
    m_room.notify_one();
}

int ZemvoCommitHandOff::outstanding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding;
}
