/*
 * Runs a thread that calls produce on each linked source, then waits one period; shutdown cuts the
 * wait short and ends the thread.
 */
#include "NplPullerNode.h"

#include <pthread.h>

// A period of zero or less becomes 1 ms, so the loop always has a wait.
NplPullerNode::NplPullerNode(int periodMs) : NPLNode("Puller"), m_periodMs(periodMs > 0 ? periodMs : 1)
{
    m_thread = std::thread(&NplPullerNode::run, this);
}

NplPullerNode::~NplPullerNode()
{
    shutdown();
}

void NplPullerNode::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // the last reference went on the thread itself
    else
        m_thread.join();
}

void NplPullerNode::run()
{
    pthread_setname_np(pthread_self(), "NPLPuller");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; })) {
        // Unlocked while the sources work, so shutdown can set m_stop without waiting for them.
        lock.unlock();
        for (NPLNode *source : inputs()) {
            source->produce();
            source->release();
        }
        lock.lock();
    }
}
