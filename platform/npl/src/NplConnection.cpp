// The I/O thread of a connection: one poll over the socket and the
// wake-up descriptor; reads are cut into frames and delivered as events
// to the channel's queue or the connection's; queued frames are written as
// the socket takes them. The thread ends on a close frame, the end of the
// stream, an error or a local disconnect, and posts exactly one closed
// event.
#include "NplConnection.h"

#include "NplError.h"
#include "NplQueue.h"

#include "npl/NplFrame.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr size_t kCongestedBytes = 1u << 20;
constexpr std::chrono::milliseconds kFinishTime{2000};

void wake(NPLConnection *c)
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(c->wakeFd, &one, sizeof one);
}

void deliver(NPLConnection *c, npl::Frame &frame)
{
    NPLNetQueue *queue;
    void *context;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        auto routed = c->channelQueues.find(frame.channel);
        queue = routed != c->channelQueues.end() ? routed->second.first : c->queue;
        context = routed != c->channelQueues.end() ? routed->second.second : c->queueContext;
        npl::retainQueue(queue);
    }
    NPLNetEvent *event = npl::newEvent(NPL_EVENT_PACKET, c, context);
    event->channel = frame.channel;
    event->packet = new NPLPacket{frame.id, std::move(frame.payload)};
    npl::postEvent(queue, event);
    npl::releaseQueue(queue);
}

// False when the stream failed.
bool flush(NPLConnection *c, npl::Transport &t)
{
    std::lock_guard<std::mutex> lock(c->mutex);
    while (!c->outgoing.empty()) {
        const std::string &front = c->outgoing.front();
        const ssize_t n = t.writeSome(front.data() + c->outgoingOffset, front.size() - c->outgoingOffset);
        if (n == npl::Transport::WouldBlock)
            return true;
        if (n <= 0)
            return false;
        c->outgoingOffset += size_t(n);
        c->queuedBytes -= size_t(n);
        if (c->outgoingOffset == front.size()) {
            c->outgoing.pop_front();
            c->outgoingOffset = 0;
        }
    }
    return true;
}

// Reads what the socket holds; returns the close reason once the stream
// ends, or -1 while it goes on.
int readAvailable(NPLConnection *c, npl::Transport &t, npl::FrameReader &reader)
{
    char buffer[16384];
    int reason = -1;
    for (;;) {
        const ssize_t n = t.readSome(buffer, sizeof buffer);
        if (n > 0) {
            reader.append(buffer, size_t(n));
            continue;
        }
        if (n == 0)
            reason = NPL_CLOSE_PEER;
        else if (n == npl::Transport::Failed)
            reason = NPL_CLOSE_FAILED;
        break;
    }
    npl::Frame frame;
    npl::FrameReader::Result result;
    while ((result = reader.next(&frame)) == npl::FrameReader::Result::Ready) {
        if (frame.type == npl::FrameType::Close)
            return npl::closeReason(frame);
        deliver(c, frame);
    }
    return result == npl::FrameReader::Result::Bad ? NPL_CLOSE_FAILED : reason;
}

int runLoop(NPLConnection *c, npl::Transport &t)
{
    npl::FrameReader reader;
    for (;;) {
        bool wantsOut;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            if (c->stopRequested)
                return NPL_CLOSE_LOCAL;
            wantsOut = !c->outgoing.empty();
        }
        pollfd fds[2] = {{t.fd(), short(POLLIN | (wantsOut || t.wantsWritable() ? POLLOUT : 0)), 0},
                         {c->wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return NPL_CLOSE_FAILED;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(c->wakeFd, &count, sizeof count);
        }
        const int reason = readAvailable(c, t, reader);
        if (reason >= 0)
            return reason;
        if (!flush(c, t))
            return NPL_CLOSE_FAILED;
    }
}

// A local disconnect still delivers what was sent before it (a caller
// sends its last message, then disconnects), then tells the hub; both
// within a bounded time.
void finishLocally(NPLConnection *c, npl::Transport &t)
{
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->outgoing.push_back(npl::encodeCloseFrame(NPL_CLOSE_LOCAL));
    }
    const auto deadline = std::chrono::steady_clock::now() + kFinishTime;
    for (;;) {
        if (!flush(c, t))
            return;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            if (c->outgoing.empty())
                return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{t.fd(), POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return;
    }
}

void ioThread(NPLConnection *c)
{
    npl::Transport *t;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        t = c->transport.get();
    }
    const int reason = runLoop(c, *t);
    if (reason == NPL_CLOSE_LOCAL)
        finishLocally(c, *t);
    c->state = NPL_STATE_DOWN;
    t->shutdown();
    NPLNetQueue *queue;
    void *context;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        queue = c->queue;
        context = c->queueContext;
        npl::retainQueue(queue);
    }
    NPLNetEvent *event = npl::newEvent(NPL_EVENT_CLOSED, c, context);
    event->reason = reason;
    npl::postEvent(queue, event);
    npl::releaseQueue(queue);
    npl::releaseConnection(c);
}

void releaseQueues(NPLConnection *c)
{
    if (c->queue)
        npl::releaseQueue(c->queue);
    for (auto &entry : c->channelQueues)
        npl::releaseQueue(entry.second.first);
}

} // namespace

NPLConnection::NPLConnection(std::unique_ptr<npl::Transport> t, int fd) : wakeFd(fd), transport(std::move(t)) {}

NPLConnection::~NPLConnection()
{
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        if (io.joinable()) {
            if (io.get_id() == std::this_thread::get_id())
                io.detach(); // its last step was dropping this count
            else
                io.join();
        }
    }
    releaseQueues(this);
    ::close(wakeFd);
}

namespace npl {

void retainConnection(NPLConnection *connection)
{
    connection->refs.fetch_add(1, std::memory_order_relaxed);
}

void releaseConnection(NPLConnection *connection)
{
    if (connection->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete connection;
}

void startConnectionLocked(NPLConnection *c)
{
    c->started = true;
    npl::postEvent(c->queue, npl::newEvent(NPL_EVENT_CONNECTED, c, c->queueContext));
    retainConnection(c); // the thread's
    std::lock_guard<std::mutex> lock(c->threadMutex);
    c->io = std::thread(ioThread, c);
}

void joinConnection(NPLConnection *c)
{
    std::lock_guard<std::mutex> lock(c->threadMutex);
    if (c->io.joinable() && c->io.get_id() != std::this_thread::get_id())
        c->io.join();
}

} // namespace npl

extern "C" {

int NPLConnectionSetQueue(NPLConnection *c, NPLNetQueue *queue, void *context)
{
    if (!c || !queue)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    std::lock_guard<std::mutex> lock(c->mutex);
    npl::retainQueue(queue);
    if (c->queue)
        npl::releaseQueue(c->queue);
    c->queue = queue;
    c->queueContext = context;
    if (!c->started && !c->stopRequested && c->state == NPL_STATE_UP)
        npl::startConnectionLocked(c);
    return 0;
}

int NPLConnectionSetChannelQueue(NPLConnection *c, uint16_t channel, NPLNetQueue *queue, void *context)
{
    if (!c || !queue)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    std::lock_guard<std::mutex> lock(c->mutex);
    npl::retainQueue(queue);
    auto &entry = c->channelQueues[channel];
    if (entry.first)
        npl::releaseQueue(entry.first);
    entry = {queue, context};
    return 0;
}

int NPLConnectionSetUserData(NPLConnection *c, int slot, void *data)
{
    if (!c || slot < 0 || slot > 3)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    c->userData[slot] = data;
    return 0;
}

void *NPLConnectionGetUserData(NPLConnection *c, int slot)
{
    if (!c || slot < 0 || slot > 3)
        return npl::fail(NPL_ERROR_ARGUMENT, nullptr);
    return c->userData[slot];
}

int NPLConnectionSend(NPLConnection *c, uint16_t channel, NPLPacket *packet)
{
    std::unique_ptr<NPLPacket> owned(packet);
    if (!c || !packet || packet->data.size() > npl::kMaxFramePayload)
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->stopRequested || c->state != NPL_STATE_UP)
            return npl::fail(NPL_ERROR_CLOSED, -1);
        c->outgoing.push_back(npl::encodePacketFrame(channel, packet->id, packet->data.data(), packet->data.size()));
        c->queuedBytes += c->outgoing.back().size();
    }
    wake(c);
    return 0;
}

int NPLConnectionIsCongested(NPLConnection *c)
{
    if (!c)
        return 1;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->queuedBytes > kCongestedBytes ? 1 : 0;
}

int NPLConnectionGetState(NPLConnection *c)
{
    return c ? c->state.load() : NPL_STATE_DOWN;
}

void NPLConnectionDisconnect(NPLConnection *c)
{
    if (!c)
        return;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->stopRequested = true;
        if (!c->started) {
            // No thread owns the stream yet: close it here, without events.
            c->state = NPL_STATE_DOWN;
            c->transport->shutdown();
        }
    }
    wake(c);
}

void NPLConnectionRelease(NPLConnection *c)
{
    if (!c)
        return;
    if (c->state == NPL_STATE_UP)
        NPLConnectionDisconnect(c);
    npl::releaseConnection(c);
}

} // extern "C"
