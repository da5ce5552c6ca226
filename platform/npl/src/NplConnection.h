// One connection to a hub. Counted: the program's handle, the port that
// opened it, its I/O thread and every event that names it. The I/O thread
// owns the transport once delivery has started; everyone else talks to it
// through the outgoing queue and the wake-up descriptor.
#pragma once

#include "npl/NPL.h"

#include "NplTransport.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

struct NPLConnection
{
    NPLConnection(std::unique_ptr<npl::Transport> transport, int wakeFd);
    ~NPLConnection();

    std::atomic<int> refs{1};
    std::atomic<int> state{NPL_STATE_UP};
    std::atomic<void *> userData[4] = {};
    const int wakeFd;

    std::mutex mutex;
    std::unique_ptr<npl::Transport> transport; // the I/O thread's once started
    NPLNetQueue *queue = nullptr;              // counted
    void *queueContext = nullptr;
    std::map<uint16_t, std::pair<NPLNetQueue *, void *>> channelQueues; // counted
    std::deque<std::string> outgoing;
    size_t outgoingOffset = 0; // into outgoing.front()
    size_t queuedBytes = 0;
    bool started = false;
    bool stopRequested = false;

    std::mutex threadMutex;
    std::thread io;
};

namespace npl {

void retainConnection(NPLConnection *connection);
void releaseConnection(NPLConnection *connection);
// Starts delivery; called with connection->mutex held.
void startConnectionLocked(NPLConnection *connection);
// Waits for the I/O thread, unless called on it.
void joinConnection(NPLConnection *connection);

} // namespace npl
