/*
 * Counts holds per thread under one mutex, so a thread can take the lock again while others wait
 * on the condition variable for a full release.
 */
#include "ZemvoRecursiveRWLock.h"

void ZemvoRecursiveRWLock::lockForRead()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_writer == self) {
        // Inside its own write a thread already excludes everyone else.
        ++m_writeDepth;
        return;
    }
    auto it = m_readers.find(self);
    if (it != m_readers.end()) {
        ++it->second;
        return;
    }
    m_changed.wait(lock, [this] { return m_writeDepth == 0; });
    m_readers.emplace(self, 1);
}

void ZemvoRecursiveRWLock::lockForWrite()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_writer == self) {
        ++m_writeDepth;
        return;
    }
    // The caller's own read hold does not block it. Two reading threads that both ask to write
    // would wait for each other, so only one may do so at a time.
    m_changed.wait(lock, [this, self] {
        if (m_writeDepth != 0)
            return false;
        return m_readers.empty() || (m_readers.size() == 1 && m_readers.count(self) == 1);
    });
    m_writer = self;
    m_writeDepth = 1;
}

void ZemvoRecursiveRWLock::unlock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The write hold is released first: after a read and then a write, the first unlock ends the
    // write and the second the read.
    if (m_writer == self && m_writeDepth > 0) {
        if (--m_writeDepth == 0) {
            m_writer = std::thread::id();
            m_changed.notify_all();
        }
        return;
    }
    auto it = m_readers.find(self);
    if (it == m_readers.end())
        return; // not held by this thread: nothing to release
    if (--it->second == 0) {
        m_readers.erase(it);
        m_changed.notify_all();
    }
}
