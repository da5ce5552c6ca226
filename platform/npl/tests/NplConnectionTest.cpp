// Connections against a small peer on loopback that speaks the stream
// format: it answers the hello, echoes each packet one channel up, and
// closes with reason 77 when asked by packet id 0xFFFF.
#include <npl/NPL.h>
#include <npl/NplFrame.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A listening socket and one thread that serves a single client. The test steers it by the mode
// and by startReading.
class Peer
{
public:
    // Hub completes the hello and echoes. NotAHub sends a wrong answer and stops serving. Silent
    // completes the hello, reads nothing until startReading, then only counts bytes.
    enum Mode { Hub, NotAHub, Silent };

    explicit Peer(Mode mode) : m_mode(mode)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one, and getsockname reads it back for
        // the address.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length);
        m_address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        // The socket already listens here, so a client may connect as soon as the constructor
        // returns, even before the thread reaches accept.
        m_thread = std::thread([this] { serve(); });
    }
    ~Peer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        // The shutdowns above wake a thread blocked in accept or recv. The descriptors are closed
        // only after the join, so the thread never uses a number that has been given to another
        // file.
        m_thread.join();
        ::close(m_listener);
        if (m_client >= 0)
            ::close(m_client);
    }
    const std::string &address() const { return m_address; }
    void startReading() { m_read = true; }
    // Bytes a silent peer took in until the stream ended; waits for the end.
    size_t receivedAtEnd()
    {
        m_thread.join();
        // An empty thread takes the place of the joined one, so the destructor has something to
        // join.
        m_thread = std::thread([] {});
        return m_received;
    }

private:
    void serve()
    {
        m_client = ::accept(m_listener, nullptr, nullptr);
        if (m_client < 0)
            return;
        // Four bytes, as many as the right answer has, so the content alone is wrong.
        if (m_mode == NotAHub) {
            ::send(m_client, "HTTP", 4, MSG_NOSIGNAL);
            return;
        }
        char hello[4];
        if (::recv(m_client, hello, 4, MSG_WAITALL) != 4)
            return;
        ::send(m_client, "NPL1", 4, MSG_NOSIGNAL);
        // While this waits, the data the client sends piles up in the socket buffers and then on
        // the client's side.
        while (m_mode == Silent && !m_read)
            std::this_thread::yield();
        npl::FrameReader reader;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            if (m_mode == Silent) {
                m_received += size_t(n);
                continue;
            }
            // One recv may bring part of a frame or several frames. The reader keeps the bytes
            // until a frame is whole, and the inner loop answers each one that is ready.
            reader.append(buffer, size_t(n));
            npl::Frame frame;
            while (reader.next(&frame) == npl::FrameReader::Result::Ready) {
                const std::string reply = frame.id == 0xFFFF
                                              ? npl::encodeCloseFrame(77)
                                              : npl::encodePacketFrame(uint16_t(frame.channel + 1), frame.id,
                                                                       frame.payload.data(), frame.payload.size());
                ::send(m_client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }

    Mode m_mode;
    int m_listener = -1;
    // Set by the serving thread and read by the destructor on the test's thread, hence atomic.
    std::atomic<int> m_client{-1};
    std::string m_address;
    std::atomic<bool> m_read{false};
    size_t m_received = 0; // the serving thread's until it ends
    std::thread m_thread;
};

// The client side of a test: a port, a queue and the connection the test opens, torn down
// together.
struct Opened
{
    NPLPort *port = NPLPortCreate(0);
    NPLNetQueue *queue = NPLNetQueueCreate();
    NPLConnection *connection = nullptr;
    int context = 0;

    ~Opened()
    {
        NPLConnectionRelease(connection);
        NPLPortClose(port);
        // Takes out the events nobody read, without waiting, before the queue closes.
        while (NPLNetEvent *event = NPLNetQueueGetEvent(queue, 0))
            NPLNetQueueReleaseEvent(event);
        NPLNetQueueClose(queue);
    }
    // The next event, skipping nothing; null after 10 s.
    NPLNetEvent *next(NPLNetQueue *from = nullptr) { return NPLNetQueueGetEvent(from ? from : queue, 10000); }
};

// True when the connection accepts the packet. An empty string makes a packet with no payload.
bool send(NPLConnection *c, uint16_t channel, uint16_t id, const std::string &data)
{
    return NPLConnectionSend(c, channel, NPLPacketFromData(data.data(), uint32_t(data.size()), id)) == 0;
}

} // namespace

// Follows one connection from the connected event, through echoes on two queues, to a close by the
// peer.
TEST(NplConnection, DeliversConnectedPacketsByChannelAndClose)
{
    Peer peer(Peer::Hub);
    Opened o;
    // The result tells which address was reached: 0 for the first, 1 for the second, 2 for
    // neither.
    ASSERT_EQ(NPLPortConnectDual(o.port, peer.address().c_str(), "", &o.connection), 0);
    ASSERT_EQ(NPLConnectionSetQueue(o.connection, o.queue, &o.context), 0);
    NPLNetEvent *event = o.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, NPL_EVENT_CONNECTED);
    EXPECT_EQ(event->connection, o.connection);
    // The context given with the queue comes back in each event's user field checked here.
    EXPECT_EQ(event->user, &o.context);
    NPLNetQueueReleaseEvent(event);

    // Sent on channel 4, so the echo comes back on channel 5 with the same id.
    ASSERT_TRUE(send(o.connection, 4, 29, "payload"));
    event = o.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, NPL_EVENT_PACKET);
    EXPECT_EQ(event->channel, 5);
    EXPECT_EQ(NPLPacketGetId(event->packet), 29);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(NPLPacketGetBuffer(event->packet)),
                          NPLPacketGetSize(event->packet)),
              "payload");
    NPLNetQueueReleaseEvent(event);

    // Channel 1 to a queue of its own, with its own context.
    NPLNetQueue *side = NPLNetQueueCreate();
    int sideContext = 0;
    // Set before the send below: a packet sent on channel 0 is echoed on channel 1 and must land
    // in this queue. Its empty payload must still make an event.
    ASSERT_EQ(NPLConnectionSetChannelQueue(o.connection, 1, side, &sideContext), 0);
    ASSERT_TRUE(send(o.connection, 0, 2, ""));
    event = o.next(side);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->user, &sideContext);
    EXPECT_EQ(NPLPacketGetSize(event->packet), 0u);
    NPLNetQueueReleaseEvent(event);
    NPLNetQueueClose(side);

    ASSERT_TRUE(send(o.connection, 0, 0xFFFF, ""));
    event = o.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, NPL_EVENT_CLOSED);
    EXPECT_EQ(event->reason, 77); // the peer's own reason is passed on
    NPLNetQueueReleaseEvent(event);
    // Once the close is reported, the state is down and a further send fails with the closed
    // error.
    EXPECT_EQ(NPLConnectionGetState(o.connection), NPL_STATE_DOWN);
    EXPECT_FALSE(send(o.connection, 0, 1, "late"));
    EXPECT_EQ(NPLGetLastError(), NPL_ERROR_CLOSED);
}

TEST(NplConnection, LocalDisconnectClosesOnce)
{
    Peer peer(Peer::Hub);
    Opened o;
    ASSERT_EQ(NPLPortConnectDual(o.port, "", peer.address().c_str(), &o.connection), 1); // the secondary
    ASSERT_EQ(NPLConnectionSetQueue(o.connection, o.queue, nullptr), 0);
    // Takes the connected event out, so the next one read must be the close.
    NPLNetQueueReleaseEvent(o.next());
    // One byte over the limit is refused as a bad argument, and the connection stays usable for
    // the disconnect that follows.
    EXPECT_FALSE(send(o.connection, 0, 1, std::string(npl::kMaxFramePayload + 1, 'x'))); // too long for a frame
    EXPECT_EQ(NPLGetLastError(), NPL_ERROR_ARGUMENT);
    // Called twice, yet the queue must give one closed event; the last check waits 50 ms for a
    // second.
    NPLConnectionDisconnect(o.connection);
    NPLConnectionDisconnect(o.connection);
    NPLNetEvent *event = o.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, NPL_EVENT_CLOSED);
    EXPECT_EQ(event->reason, NPL_CLOSE_LOCAL);
    NPLNetQueueReleaseEvent(event);
    EXPECT_EQ(NPLNetQueueGetEvent(o.queue, 50), nullptr); // exactly one close
}

// A disconnect must still deliver the packets accepted before it.
TEST(NplConnection, LocalDisconnectDeliversWhatWasSentFirst)
{
    Peer peer(Peer::Silent);
    Opened o;
    ASSERT_EQ(NPLPortConnectDual(o.port, peer.address().c_str(), "", &o.connection), 0);
    ASSERT_EQ(NPLConnectionSetQueue(o.connection, o.queue, nullptr), 0);
    NPLNetQueueReleaseEvent(o.next());
    // 1,048,576 bytes, so the eight sends below make 8 MiB.
    const std::string chunk(1u << 20, 'x');
    for (int i = 0; i < 8; ++i) // more than the socket takes while nobody reads
        ASSERT_TRUE(send(o.connection, 0, 1, chunk));
    NPLConnectionDisconnect(o.connection);
    // Reading starts only after the disconnect, so data still queued at that moment has to go out
    // during the close.
    peer.startReading();
    NPLNetEvent *event = o.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->reason, NPL_CLOSE_LOCAL);
    NPLNetQueueReleaseEvent(event);
    // Eight packets, each a header and its chunk, then the close frame: a header and 4 bytes of
    // reason. The hello is read before counting starts, so it is not in the sum.
    EXPECT_EQ(peer.receivedAtEnd(), 8 * (chunk.size() + npl::kFrameHeaderSize) + npl::kFrameHeaderSize + 4);
}

// Each failed connect returns 2; the last error tells a wrong hello from an address that cannot be
// used.
TEST(NplConnection, RefusesWhatIsNotAHub)
{
    Peer notHub(Peer::NotAHub);
    Opened o;
    EXPECT_EQ(NPLPortConnectDual(o.port, notHub.address().c_str(), "", &o.connection), 2);
    EXPECT_EQ(NPLGetLastError(), NPL_ERROR_HANDSHAKE);
    EXPECT_EQ(o.connection, nullptr);
    EXPECT_EQ(NPLPortConnectDual(o.port, "not an address", "also:not:one", &o.connection), 2);
    EXPECT_EQ(NPLGetLastError(), NPL_ERROR_ADDRESS);
    const int only = 1;
    // The length is the size of the int. From here on the port may use only a fallback, so even
    // the real hub below is not reached.
    ASSERT_EQ(NPLPortSetProperty(o.port, "useFallbackOnly", &only, 4), 0);
    EXPECT_NE(NPLPortSetProperty(o.port, "fallbackProtocol", "socks_udp", 9), 0); // not offered
    Peer hub(Peer::Hub);
    EXPECT_EQ(NPLPortConnectDual(o.port, hub.address().c_str(), "", &o.connection), 2); // no fallback set
}

// The congestion flag must rise with the backlog and fall once the peer has read it.
TEST(NplConnection, CongestedWhileThePeerDoesNotRead)
{
    Peer peer(Peer::Silent);
    Opened o;
    ASSERT_EQ(NPLPortConnectDual(o.port, peer.address().c_str(), "", &o.connection), 0);
    ASSERT_EQ(NPLConnectionSetQueue(o.connection, o.queue, nullptr), 0);
    EXPECT_EQ(NPLConnectionIsCongested(o.connection), 0);
    const std::string chunk(1u << 20, 'x');
    // 32 MiB in all. Each send must still succeed: congestion is reported to the caller but does
    // not refuse packets.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(send(o.connection, 0, 1, chunk));
    EXPECT_EQ(NPLConnectionIsCongested(o.connection), 1);
    peer.startReading();
    // At most 2000 waits of 5 ms, about 10 seconds, so a backlog that never drains fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && NPLConnectionIsCongested(o.connection); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // bounded: the backlog drains
    EXPECT_EQ(NPLConnectionIsCongested(o.connection), 0);
}
