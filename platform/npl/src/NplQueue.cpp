/*
 * Passes events between threads through a counted, mutex-guarded queue and provides the packets
 * that events can carry. An event owns its packet and holds a count on its connection until it is
 * released. Posting hands the event to the queue, and taking it out hands it to the caller, who
 * must release it. Closing drops what is still queued, wakes waiting readers and gives up the
 * creator's count, so posters that hold their own count can still call safely and are refused.
 */
#include "NplQueue.h"

#include "NplConnection.h"
#include "NplError.h"

#include <chrono>

namespace npl {

void retainQueue(NPLNetQueue *queue)
{
    // Relaxed order is enough because the caller already holds a count, so the queue cannot vanish
    // during the call.
    queue->refs.fetch_add(1, std::memory_order_relaxed);
}

void releaseQueue(NPLNetQueue *queue)
{
    // fetch_sub gives the value before the subtraction, so 1 means this was the last count. The
    // acquire-release order makes other holders' writes visible before the delete.
    if (queue->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete queue;
}

NPLNetEvent *newEvent(int type, NPLConnection *connection, void *user)
{
    // The braces clear the fields not set below, among them packet, which the release deletes.
    auto *event = new NPLNetEvent{};
    event->type = type;
    event->connection = connection;
    event->user = user;
    if (connection)
        retainConnection(connection);
    return event;
}

bool postEvent(NPLNetQueue *queue, NPLNetEvent *event)
{
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->closed) {
            queue->events.push_back(event);
            queue->ready.notify_one();
            return true;
        }
    }
    // Released outside the lock, since this may drop the last count on a connection and run its
    // teardown.
    NPLNetQueueReleaseEvent(event);
    return false;
}

} // namespace npl

extern "C" {

NPLPacket *NPLPacketFromData(const void *data, uint32_t size, uint16_t id)
{
    // Null data is accepted with size 0 and gives an empty packet.
    if (!data && size)
        return npl::fail(NPL_ERROR_ARGUMENT, nullptr);
    auto *packet = new NPLPacket;
    packet->id = id;
    packet->data.assign(static_cast<const char *>(data), size);
    return packet;
}

uint16_t NPLPacketGetId(const NPLPacket *packet)
{
    return packet ? packet->id : 0;
}

uint32_t NPLPacketGetSize(const NPLPacket *packet)
{
    return packet ? uint32_t(packet->data.size()) : 0;
}

const uint8_t *NPLPacketGetBuffer(const NPLPacket *packet)
{
    // Points into the packet's own bytes, so it is valid only until the packet is released.
    return packet ? reinterpret_cast<const uint8_t *>(packet->data.data()) : nullptr;
}

void NPLPacketRelease(NPLPacket *packet)
{
    delete packet;
}

NPLNetQueue *NPLNetQueueCreate(void)
{
    return new NPLNetQueue;
}

NPLNetEvent *NPLNetQueueGetEvent(NPLNetQueue *queue, int timeoutMs)
{
    if (!queue)
        return npl::fail(NPL_ERROR_ARGUMENT, nullptr);
    std::unique_lock<std::mutex> lock(queue->mutex);
    // The predicate is checked before sleeping and after each wake-up, so an event posted earlier
    // or a spurious wake-up is handled. A timeout of 0 only polls.
    auto ready = [queue] { return queue->closed || !queue->events.empty(); };
    if (timeoutMs < 0)
        queue->ready.wait(lock, ready);
    else
        queue->ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Reached on a timeout and on a closed queue alike; both give null.
    if (queue->events.empty())
        return nullptr;
    NPLNetEvent *event = queue->events.front();
    queue->events.pop_front();
    return event;
}

int NPLNetQueuePostEvent(NPLNetQueue *queue, int type, void *user)
{
    // Callers may post only types from NPL_EVENT_USER up; lower ones are refused.
    if (!queue || type < NPL_EVENT_USER)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    return npl::postEvent(queue, npl::newEvent(type, nullptr, user)) ? 0 : npl::fail(NPL_ERROR_CLOSED, -1);
}

void NPLNetQueueReleaseEvent(NPLNetEvent *event)
{
    if (!event)
        return;
    delete event->packet;
    if (event->connection)
        npl::releaseConnection(event->connection);
    delete event;
}

void NPLNetQueueClose(NPLNetQueue *queue)
{
    if (!queue)
        return;
    std::deque<NPLNetEvent *> dropped;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->closed = true;
        // Swapped out under the lock and released after it, so no event's teardown runs with the
        // mutex held.
        dropped.swap(queue->events);
        queue->ready.notify_all();
    }
    for (NPLNetEvent *event : dropped)
        NPLNetQueueReleaseEvent(event);
    npl::releaseQueue(queue);
}

} // extern "C"
