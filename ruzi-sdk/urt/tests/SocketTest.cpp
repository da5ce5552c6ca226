// Sockets on a named runtime thread against real peers (socat), and the
// record contract: immediate results, cancellation on destruction, and
// completions that never wake anybody for an abandoned operation.
#include "TestSupport.h"

#include "WinCodes.h"
#include "net/tcp/TcpListener.h"
#include "net/tcp/TcpStream.h"
#include "net/udp/UdpSocket.h"
#include "rt/Fuse.h"
#include "rt/Select.h"
#include "rt/Task.h"
#include "rt/ThreadContext.h"

#include <cstring>
#include <set>
#include <vector>

using namespace urt;
using namespace urt::test;
using net::SocketAddress;
using net::tcp::TcpListener;
using net::tcp::TcpStream;
using net::udp::UdpSocket;

namespace {

// A view, not a copy: the string must outlive the operation that uses it. A temporary inside a
// co_await expression is good enough, since it lives until the whole expression ends, suspensions
// included.
std::span<const uint8_t> bytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

SocketAddress loopback(uint16_t port)
{
    return *SocketAddress::parse("127.0.0.1:" + std::to_string(port));
}

// The text is taken by value so that it lives in this coroutine's frame across every suspension.
// The stream is only borrowed and must outlive the call.
Async<Result<void>> writeAll(TcpStream &stream, std::string text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // A write may take only part of the data. If the first of 24 bytes' worth takes 10, the
        // next starts at offset 10 and offers the remaining 14.
        Result<std::size_t> n = co_await stream.write(bytes(text).subspan(sent));
        if (!n)
            co_return n.error();
        sent += n.value();
    }
    co_return Result<void>();
}

// A peer that misbehaves makes the test fail, never hang.
constexpr auto kPeerTimeout = std::chrono::seconds(10);

// On a time-out, an error or the end of the stream it returns what has arrived so far, so callers
// notice through the content or the length. It may also return more than was asked for, because a
// read is limited by the buffer and not by the missing count.
Async<std::string> readExactly(TcpStream &stream, std::size_t size)
{
    std::string got;
    uint8_t buffer[256];
    while (got.size() < size) {
        auto n = co_await withTimeout(stream.read(buffer), kPeerTimeout);
        // Three layers are checked in order: an empty optional is a time-out, a false result is a
        // read error, and zero bytes is the end of the stream.
        if (!n || !*n || n->value() == 0)
            break;
        got.append(reinterpret_cast<char *>(buffer), n->value());
    }
    co_return got;
}

// Connects, retrying while the peer process is still starting (bounded).
Async<Result<TcpStream>> connectWithRetry(SocketAddress address)
{
    for (int attempt = 0;; ++attempt) {
        Result<TcpStream> stream = co_await TcpStream::connect(address);
        // Attempts 0 to 200 make 201 connects with 200 pauses of 10 ms between them, so about two
        // seconds of waiting. The last failure is returned as it is, with its error.
        if (stream || attempt == 200)
            co_return stream;
        co_await sleepFor(10ms);
    }
}

}  // namespace

TEST(Sockets, tcpConnectReadWriteAgainstSocatEcho)
{
    uint16_t port = freeLoopbackPort(SOCK_STREAM);
    Peer echo({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "EXEC:cat"});
    auto body = [](uint16_t p) -> Async<std::string> {
        Result<TcpStream> stream = co_await connectWithRetry(loopback(p));
        if (!stream)
            co_return "connect failed: " + stream.error().describe();
        // EXPECT rather than ASSERT inside coroutine bodies: a failing ASSERT expands to a plain
        // return, which a coroutine may not contain.
        EXPECT_EQ(stream->peerAddress().value(), loopback(p));
        Result<void> sent = co_await writeAll(*stream, "over the completion port");
        EXPECT_TRUE(sent.ok());
        // 24 is the length of the text sent above; the peer runs cat, so the same bytes come back.
        co_return co_await readExactly(*stream, 24);
    };
    EXPECT_EQ(runOnRuntime(body(port), "RUZI PROXY"), "over the completion port");
}

TEST(Sockets, tcpAcceptFromSocatClientAndEcho)
{
    auto body = []() -> Async<std::string> {
        Result<TcpListener> listener = TcpListener::bind(loopback(0));
        EXPECT_TRUE(listener.ok());
        uint16_t port = listener->localAddress().value().port();
        // Started only after the bind, when the port is known and connections are already taken,
        // so this direction needs no retry loop.
        Peer client({"socat", "TCP:127.0.0.1:" + std::to_string(port), "EXEC:cat"});
        auto waited = co_await withTimeout(listener->accept(), kPeerTimeout);
        if (!waited || !*waited)
            co_return "accept failed";
        // These names refer into the waited object, which owns the accepted stream and must stay
        // alive to the end of the body.
        auto &[stream, peer] = waited->value();
        EXPECT_EQ(peer, stream.peerAddress().value());
        // An accepted stream is non-blocking: nothing queued yet -> would block.
        uint8_t one[1];
        // The peer only echoes, so nothing can be queued before the first write below.
        Result<std::size_t> early = stream.tryRead(one);
        EXPECT_FALSE(early.ok());
        if (!early.ok()) {
            EXPECT_EQ(early.error().kind(), IoError::Kind::WouldBlock);
        }
        Result<void> sent = co_await writeAll(stream, "hello from the listener");
        EXPECT_TRUE(sent.ok());
        // An empty read waits for data and leaves it queued.
        uint8_t none[1];
        // Zero bytes means readable here, not the end of the stream: the request had no room for
        // data. The full 23 bytes are read afterwards, which shows that nothing was consumed.
        auto ready = co_await withTimeout(stream.read(std::span<uint8_t>(none, 0)), kPeerTimeout);
        EXPECT_TRUE(ready && ready->ok() && ready->value() == 0);
        co_await sleepFor(5ms);
        co_return co_await readExactly(stream, 23);
    };
    EXPECT_EQ(runOnRuntime(body(), "RUZI PROXY"), "hello from the listener");
}

// Both ends in-process: a full stream reports would-block to tryWrite, an
// empty write waits until the peer has read, and a shut sending side reads
// as the end at the peer.
TEST(Sockets, tcpGatheredSendsWaitForRoomAndShutdown)
{
    auto body = []() -> Async<std::string> {
        Result<TcpListener> listener = TcpListener::bind(loopback(0));
        // Connecting before accepting works within one task because the kernel completes the
        // handshake for a listening socket and queues the connection until accept.
        Result<TcpStream> client = co_await TcpStream::connect(listener->localAddress().value());
        auto accepted = co_await listener->accept();
        TcpStream &server = accepted->first;
        std::string a = "gathered ", b = "pieces";
        std::span<const uint8_t> pieces[] = {bytes(a), bytes(b)};
        // Two separate buffers go out in one call, 9 + 6 = 15 bytes, and the peer reads them as
        // one run.
        Result<std::size_t> sent = server.tryWrite(pieces);
        EXPECT_TRUE(sent.ok() && sent.value() == a.size() + b.size());
        std::string got = co_await readExactly(client.value(), a.size() + b.size());

        std::vector<uint8_t> block(1 << 16, 'x');
        std::span<const uint8_t> one[] = {block};
        std::size_t queued = 0;
        for (;;) {
            // Each round offers 64 KiB, but the last successful one may take less. Adding up the
            // returned counts, not the block size, gives the exact amount the peer has to drain
            // later.
            Result<std::size_t> n = server.tryWrite(one);
            if (!n) {
                EXPECT_EQ(n.error().kind(), IoError::Kind::WouldBlock);
                break;
            }
            queued += n.value();
        }
        // Kept in a variable because the same operation is polled once here, while the stream is
        // full, and awaited again after the peer has read.
        auto room = server.write(std::span<const uint8_t>());
        PollOnce<decltype(room)> probe{room};
        co_await probe;
        EXPECT_FALSE(probe.ready) << "a full stream has no room yet";
        std::string drained = co_await readExactly(client.value(), queued);
        EXPECT_EQ(drained.size(), queued);
        struct Bounded {  // the started operation may not move any more
            decltype(room) &op;
            rt::win::Timer timer;
            Poll<std::optional<Result<std::size_t>>> poll(Context &cx)
            {
                // The operation is polled before the timer, so when both are ready its result wins
                // over the time-out.
                if (auto out = op.poll(cx))
                    return std::optional<Result<std::size_t>>(std::move(*out));
                // A time-out is a ready result holding an empty inner optional, whereas the
                // nullopt below means still pending. The spelled-out type keeps the two apart.
                if (timer.poll(cx))
                    return std::optional<Result<std::size_t>>();
                return std::nullopt;
            }
        } bounded{room, rt::win::Timer::after(kPeerTimeout)};
        auto waited = co_await bounded;
        EXPECT_TRUE(waited && waited->ok() && waited->value() == 0);

        EXPECT_TRUE(server.shutdown(net::os::Socket::Shutdown::Write).ok());
        uint8_t end[1];
        // Everything queued was drained before, so the only thing left for the client to read is
        // the end, reported as zero bytes.
        auto eof = co_await withTimeout(client->read(end), kPeerTimeout);
        EXPECT_TRUE(eof && eof->ok() && eof->value() == 0);
        co_return got;
    };
    EXPECT_EQ(runOnRuntime(body(), "RUZI PROXY"), "gathered pieces");
}

TEST(Sockets, udpRecvFromReportsTheSocatSource)
{
    auto body = []() -> Async<std::string> {
        Result<UdpSocket> socket = UdpSocket::bind(loopback(0));
        EXPECT_TRUE(socket.ok());
        uint16_t theirs = freeLoopbackPort(SOCK_DGRAM);
        // With fork, socat goes on serving datagrams after the first one, so a repeated attempt
        // still finds a listener.
        Peer echo({"socat", "UDP4-RECVFROM:" + std::to_string(theirs) + ",bind=127.0.0.1,fork", "EXEC:cat"});
        uint8_t buffer[64];
        // Datagrams sent before socat has bound its port are lost: retry, bounded.
        for (int attempt = 0; attempt < 300; ++attempt) {
            sockaddr_storage to;
            socklen_t length = loopback(theirs).toSockaddr(to);
            ::sendto(socket->socket().handle().fd, "again", 5, 0, reinterpret_cast<sockaddr *>(&to), length);
            // A time-out destroys the pending receive, and the next attempt starts a new one on
            // the same buffer. An echo that comes late still serves, since every attempt sends the
            // same text. 300 attempts of 20 ms bound the wait to about six seconds.
            auto got = co_await withTimeout(socket->recvFrom(buffer), 20ms);
            if (!got || !*got)
                continue;
            EXPECT_EQ((*got)->second, loopback(theirs));
            co_return std::string(reinterpret_cast<char *>(buffer), (*got)->first);
        }
        co_return "no echo";
    };
    EXPECT_EQ(runOnRuntime(body(), "RUZI PROXY"), "again");
}

// Follows one receive from pending to abandoned. The record count and the task's reference count
// are compared at each stage, because the record returns to the pool later than the operation
// object dies.
TEST(Sockets, destroyingAPendingReceiveCancelsItAndWakesNobody)
{
    auto body = []() -> Async<void> {
        Result<UdpSocket> socket = UdpSocket::bind(loopback(0));
        Result<UdpSocket> sender = UdpSocket::bind(loopback(0));
        EXPECT_TRUE(sender->connect(socket->localAddress().value()).ok());
        rt::ThreadContext *tc = rt::ThreadContext::current();
        rt::Task *self = nullptr;
        std::size_t pooled = 0;
        uint64_t refs = 0;
        // The fill pattern reveals a stray write: had the cancelled receive still been active, the
        // datagram sent later would have overwritten the first 13 bytes.
        std::vector<uint8_t> buffer(64, 0xAA);
        {
            auto recv = socket->recv(buffer);
            PollOnce<decltype(recv)> once{recv};
            co_await once;
            EXPECT_FALSE(once.ready);
            pooled = tc->pooledRecords();
            self = tc->runtime()->currentTask();
            // Taken while the pending receive holds a waker for this task. Destroying the receive
            // must lower the count by exactly that one reference.
            refs = self->references();
        }
        // Abandoned: its waker is released, but it stays bound to this task
        // and out of the pool until the cancelled packet comes back.
        EXPECT_EQ(tc->pooledRecords(), pooled);
        EXPECT_EQ(self->references(), refs - 1);
        // The kernel let go of the buffer when the destructor returned.
        co_await sender->send(bytes("late datagram"));
        pooled = tc->pooledRecords();  // the send's own record is back already
        int polls = 0;
        rt::win::Timer timer = rt::win::Timer::after(20ms);
        Counted<rt::win::Timer> counted{timer, polls};
        // Suspending here hands control to the run loop, which can then take the cancelled packet.
        // Had that packet woken this task, the count would be 3.
        co_await counted;
        EXPECT_EQ(polls, 2);  // armed, then fired: the cancelled packet woke nobody
        EXPECT_EQ(tc->pooledRecords(), pooled + 1);  // released by the run loop
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
        // The datagram is still queued for the next receive.
        uint8_t next[64];
        Result<std::size_t> n = socket->tryRecv(next);
        // 13 is the length of "late datagram": the cancelled receive neither took nor shortened
        // it.
        EXPECT_TRUE(n.ok() && n.value() == 13);
    };
    runOnRuntime(body());
}

TEST(Sockets, datagramSizesAgainstTheBuffer)
{
    auto body = []() -> Async<void> {
        Result<UdpSocket> socket = UdpSocket::bind(loopback(0));
        Result<UdpSocket> sender = UdpSocket::bind(loopback(0));
        EXPECT_TRUE(sender->connect(socket->localAddress().value()).ok());
        // Nothing queued: a non-blocking immediate receive would block.
        uint8_t small[4];
        EXPECT_EQ(socket->tryRecv(small).error().rawOsError(), cport::win::WSAEWOULDBLOCK);
        co_await sender->send(bytes("longer than four"));
        // An empty buffer completes as soon as a datagram waits, and reports a
        // non-empty one as too long without consuming it.
        Result<std::size_t> ready = co_await socket->recv(std::span<uint8_t>(small, 0));
        EXPECT_EQ(ready.error().rawOsError(), cport::win::WSAEMSGSIZE);
        // Sixteen bytes against a buffer of four give an error, not a count of 4. Unlike the empty
        // receive before it, this one uses up the datagram: the next receive gets "ok" and not the
        // remaining twelve bytes.
        Result<std::size_t> truncated = co_await socket->recv(small);
        EXPECT_EQ(truncated.error().rawOsError(), cport::win::WSAEMSGSIZE);
        co_await sender->send(bytes("ok"));
        Result<std::size_t> fits = co_await socket->recv(small);
        EXPECT_TRUE(fits.ok() && fits.value() == 2);
    };
    runOnRuntime(body());
}

TEST(Sockets, socketMovesToTheRuntimeThatUsesItNext)
{
    Result<UdpSocket> created = UdpSocket::bind(loopback(0));
    ASSERT_TRUE(created.ok());
    UdpSocket socket = std::move(created.value());
    SocketAddress self = socket.localAddress().value();
    // Connected to its own address, the socket receives what it sends, so one socket is enough for
    // an exchange on each runtime.
    ASSERT_TRUE(socket.connect(self).ok());
    // The socket is passed by pointer because the test keeps owning it; it has to outlive the
    // first run to be used in the second.
    auto exchange = [](UdpSocket *s, std::string text) -> Async<std::string> {
        co_await s->send(bytes(text));
        uint8_t buffer[32];
        Result<std::size_t> n = co_await s->recv(buffer);
        co_return n ? std::string(reinterpret_cast<char *>(buffer), n.value()) : "error";
    };
    EXPECT_EQ(runOnRuntime(exchange(&socket, "first runtime")), "first runtime");
    EXPECT_EQ(runOnRuntime(exchange(&socket, "second runtime")), "second runtime");
}

TEST(Sockets, connectionRefusedIsAnOsError)
{
    uint16_t port = freeLoopbackPort(SOCK_STREAM);
    auto body = [](uint16_t p) -> Async<Result<TcpStream>> { co_return co_await TcpStream::connect(loopback(p)); };
    Result<TcpStream> r = runOnRuntime(body(port));
    ASSERT_FALSE(r.ok());
    // Checks both views of the error: the Winsock code, which callers see on this platform too,
    // and the portable kind derived for it.
    EXPECT_EQ(r.error().rawOsError(), cport::win::WSAECONNREFUSED);
    EXPECT_EQ(r.error().kind(), IoError::Kind::ConnectionRefused);
}

TEST(SocketSetUp, reopenPairAndCloneKeepTheLocalAddressAndPeer)
{
    Result<UdpSocket> peer = UdpSocket::bind(loopback(0));
    Result<UdpSocket> original = UdpSocket::bind(loopback(0));
    ASSERT_TRUE(peer.ok() && original.ok());
    // Both addresses are copied out now, because the original socket is moved away below and
    // cannot be asked afterwards.
    SocketAddress local = original->localAddress().value();
    SocketAddress remote = peer->localAddress().value();
    ASSERT_TRUE(original->connect(remote).ok());
    Result<UdpSocket> unconnected = UdpSocket::bind(loopback(0));
    Result<UdpSocket> clone = unconnected->tryClone();
    ASSERT_TRUE(clone.ok());
    EXPECT_EQ(clone->localAddress().value(), unconnected->localAddress().value());
    EXPECT_FALSE(clone->peerAddress().ok());

    auto pair = UdpSocket::reopenPair(std::move(original.value()));
    ASSERT_TRUE(pair.ok()) << pair.error().describe();
    // Both halves must answer alike: each is bound to the original local address and connected to
    // the original peer.
    for (UdpSocket *s : {&pair->first, &pair->second}) {
        EXPECT_EQ(s->localAddress().value(), local);
        EXPECT_EQ(s->peerAddress().value(), remote);
    }
}

// Sockets bound to port 0 at the same time each get a port of their own:
// two on one port would split its datagrams.
TEST(SocketSetUp, portZeroGivesEveryOpenSocketItsOwnPort)
{
    std::vector<UdpSocket> open;
    std::set<uint16_t> ports;
    for (int i = 0; i < 900; ++i) {
        Result<UdpSocket> s = UdpSocket::bind(loopback(0));
        ASSERT_TRUE(s.ok()) << i;
        ports.insert(s->localAddress().value().port());
        // Keeping each socket open is the point of the check: once closed, its port could rightly
        // be handed out again and the set would come out smaller.
        open.push_back(std::move(s.value()));
    }
    // The set drops duplicates, so a single shared port would give 899 ports for 900 sockets.
    EXPECT_EQ(ports.size(), open.size());
}

TEST(SocketSetUp, secondListenerOnABusyPortFails)
{
    Result<TcpListener> first = TcpListener::bind(loopback(0));
    ASSERT_TRUE(first.ok());
    Result<TcpListener> second = TcpListener::bind(first->localAddress().value());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().rawOsError(), cport::win::WSAEADDRINUSE);
}

TEST(Select, losingBranchStaysPendingAndFinishedBranchesAreSkipped)
{
    auto body = []() -> Async<std::vector<std::size_t>> {
        Result<UdpSocket> socket = UdpSocket::bind(loopback(0));
        Result<UdpSocket> sender = UdpSocket::bind(loopback(0));
        EXPECT_TRUE(sender->connect(socket->localAddress().value()).ok());
        uint8_t buffer[16];
        rt::Fuse<UdpSocket::Recv> recv(socket->recv(buffer));
        rt::win::Timer timer = rt::win::Timer::after(5ms);
        std::vector<std::size_t> winners;
        rt::ThreadContext *tc = rt::ThreadContext::current();
        // The index is the position of the branch: 0 for the receive, 1 for the timer. Nothing has
        // been sent yet, so the timer wins, and the borrowed receive stays pending for the second
        // selection.
        auto first = co_await rt::select(recv, timer);
        winners.push_back(first.index());
        co_await sender->send(bytes("late"));
        std::size_t pooled = tc->pooledRecords();  // the receive still holds its record
        auto second = co_await rt::select(recv, timer);  // the finished timer is skipped
        winners.push_back(second.index());
        // With "late" received, the list becomes 1, 0, 4: the timer first, then the receive, then
        // its four bytes.
        if (second.index() == 0) {
            Result<std::size_t> n = std::get<0>(std::move(second));
            winners.push_back(n ? n.value() : 0);
        }
        EXPECT_TRUE(recv.isTerminated() && timer.isTerminated());
        // The finished receive has given its record back, one more than when it was still pending.
        EXPECT_EQ(tc->pooledRecords(), pooled + 1);
        co_return winners;
    };
    EXPECT_EQ(runOnRuntime(body()), (std::vector<std::size_t>{1, 0, 4}));
}

using SocketsDeathTest = ::testing::Test;

TEST(SocketsDeathTest, selectionWithEveryBranchTerminatedIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []() -> Async<void> {
        // Built without an operation, this branch counts as terminated from the start. The timer
        // below is awaited to its end first, so the selection is left with no branch that could
        // ever finish.
        rt::Fuse<rt::win::Timer> a;
        rt::win::Timer b = rt::win::Timer::create(0, 0);
        co_await b;
        co_await rt::select(a, b);
    };
    EXPECT_DEATH(runOnRuntime(body()), "all branches are disabled and there is no else branch");
}

TEST(SocketsDeathTest, attachingOutsideARuntimeIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Attaching needs the runtime of the calling thread, and the test thread has none. The socket
    // is made inside the block so that it exists only in the child process that is expected to
    // die.
    EXPECT_DEATH(
        {
            auto s = net::os::Socket::create(2, 2, 17);
            (void)s->attachToRuntime();
        },
        "No current runtime, must execute from within a urt task");
}
