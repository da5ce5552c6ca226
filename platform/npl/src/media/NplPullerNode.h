// Asks the pull sources linked before it for a packet every period and
// passes what they make on, on a thread of its own.
#pragma once

#include "NplNode.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class NplPullerNode : public NPLNode
{
public:
    explicit NplPullerNode(int periodMs);

    void shutdown() override;

protected:
    ~NplPullerNode() override;

private:
    void run();

    const int m_periodMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_mutex
    std::thread m_thread;
};
