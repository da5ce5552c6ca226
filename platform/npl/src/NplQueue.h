// Queues, events and packets, and the reference counts that let events
// outlive the handles they name.
#pragma once

#include "npl/NPL.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

struct NPLPacket
{
    uint16_t id = 0;
    std::string data;
};

// Counted: the creator's handle, and each connection that may post to it.
struct NPLNetQueue
{
    std::atomic<int> refs{1};
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<NPLNetEvent *> events; // guarded by mutex
    bool closed = false;              // guarded by mutex
};

namespace npl {

void retainQueue(NPLNetQueue *queue);
void releaseQueue(NPLNetQueue *queue);
// An event naming the connection holds a count on it until released.
NPLNetEvent *newEvent(int type, NPLConnection *connection, void *user);
// Takes the event; a closed queue releases it at once and gives false.
bool postEvent(NPLNetQueue *queue, NPLNetEvent *event);

} // namespace npl
