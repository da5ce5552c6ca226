// The TLS stream on a runtime thread against `openssl s_server` on loopback,
// whose certificate chains to a private test root.
#include "SServer.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "net/tcp/TcpListener.h"
#include "urt/tls/TestRoots.h"
#include "urt/tls/TlsConnect.h"
#include "urt/tls/TlsStream.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

using namespace urt;
using namespace urt::test;
using net::SocketAddress;
using testsupport::SServer;
using testsupport::TestPki;

namespace {

// Returns a view, not a copy, so the string has to outlive every use of the span. The coroutines
// below pass strings held in their own frames, which stay in place while a write is suspended.
std::span<const std::uint8_t> bytesOf(const std::string &s)
{
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Any error, such as a file that does not exist yet, reads as size 0. A polling loop can therefore
// treat "not created" and "nothing written" alike.
std::size_t fileSize(const std::string &path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::size_t>(size);
}

SocketAddress loopback(std::uint16_t port)
{
    return *SocketAddress::parse("127.0.0.1:" + std::to_string(port));
}

// Connects, retrying while the server process is still starting (bounded).
Async<Result<tls::Connected>> connectWithRetry(std::string host, SocketAddress address)
{
    // Only a refused connection is retried, since that is what a port gives before its server
    // listens. Any other error returns at once, which matters because the server accepts a single
    // connection. Attempts 0 to 300 make 301 tries with 300 pauses of 10 ms, so at least 3 seconds
    // pass before the refusal itself is returned.
    for (int attempt = 0;; ++attempt) {
        Result<tls::Connected> c = co_await tls::connect(host, address);
        if (c || c.error().kind() != IoError::Kind::ConnectionRefused || attempt == 300)
            co_return c;
        co_await sleepFor(10ms);
    }
}

// Reads until `size` bytes arrived or the stream fails.
Async<std::string> readExactly(tls::ReadHalf &reader, std::size_t size, std::size_t chunk = 4096)
{
    std::string got;
    std::vector<std::uint8_t> buf(chunk);
    while (got.size() < size) {
        // The request is capped at what is still missing, so bytes past `size` are never taken
        // from the stream. With size 9999 and chunk 4096 the requests are at most 4096, 4096 and
        // 1807 bytes if each read is filled.
        Result<std::size_t> n = co_await reader.read(std::span(buf).first(std::min(chunk, size - got.size())));
        // A failure is not reported separately: the caller gets the shorter string, and its
        // comparison with the expected text fails.
        if (!n)
            break;
        got.append(reinterpret_cast<char *>(buf.data()), n.value());
    }
    co_return got;
}

// Gives each test a trusted root, a port and an output file of its own. The trusted roots outlive
// a single test, so TearDown clears them to keep one test from affecting the next.
class TlsStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tls::testonly::addTrustedRootForTests(TestPki::instance().rootPem));
        // The port is chosen before the server starts because it goes on the server's command line
        // and is also needed for the client's address.
        m_port = freeLoopbackPort(SOCK_STREAM);
        // The file lies in the PKI's temporary directory, so it is removed along with the
        // certificates when the process ends.
        m_out = TestPki::instance().dir + "/sserver-" + std::to_string(m_port) + ".out";
    }
    void TearDown() override { tls::testonly::clearTrustedRootsForTests(); }

    // A `port` of 0 stands for m_port. The limit of one accepted connection makes the server exit
    // by itself after the client leaves, which SServer::finish() relies on when it waits for the
    // process.
    std::vector<std::string> serverArgs(std::vector<std::string> extra, std::uint16_t port = 0)
    {
        const TestPki &pki = TestPki::instance();
        std::vector<std::string> args = {"-accept", "127.0.0.1:" + std::to_string(port ? port : m_port), "-cert",
                                         pki.ecCert, "-key", pki.ecKey, "-naccept", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Connects, sends one line and reads the reversed line back.
    static Async<std::string> echoLine(std::string host, SocketAddress address, std::string line)
    {
        // Failures come back as text in place of the echo, so a test's string comparison prints
        // the reason.
        Result<tls::Connected> c = co_await connectWithRetry(host, address);
        if (!c)
            co_return "connect failed: " + c.error().describe();
        tls::TlsStream stream = tls::TlsStream::create(std::move(c->session), std::move(c->stream));
        // `line` is a by-value parameter and lives in the coroutine frame, so the span stays valid
        // across the suspension.
        Result<void> sent = co_await stream.writer.writeAll(bytesOf(line));
        if (!sent)
            co_return "write failed: " + sent.error().describe();
        // The server reverses the text but keeps the newline last, so the reply is exactly as long
        // as the line sent. Returning destroys the stream, which ends the server's only
        // connection.
        co_return co_await readExactly(stream.reader, line.size());
    }

    std::uint16_t m_port = 0;
    std::string m_out;
};

// `flag` pins the server to one protocol version, and `protocol` is the spelling expected for it
// in the server's report.
struct VersionCase {
    const char *name;
    const char *flag;
    const char *protocol;
};

class Versions : public TlsStreamTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(Versions, EchoesThroughSServerOnARuntimeThread)
{
    // The last argument sends stderr to the same file as stdout, which is where the handshake
    // report checked below comes from.
    SServer server(serverArgs({"-rev", "-quiet", GetParam().flag}), m_out, true);
    ASSERT_TRUE(server.started());
    std::string got = runOnRuntime(echoLine("localhost", loopback(m_port), "hello over tls\n"), "RUZI API");
    EXPECT_EQ(got, "slt revo olleh\n");
    // Waits for the process to exit before reading the file, so the report is complete.
    std::string report = server.finish();
    EXPECT_NE(report.find(std::string("Protocol version: ") + GetParam().protocol), std::string::npos) << report;
    // What the client offered, as the server saw it: the nine suites, in order.
    EXPECT_NE(report.find("Client cipher list: TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:"
                          "TLS_AES_128_GCM_SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
                          "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                          "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256"),
              std::string::npos)
        << report;
}

// The lambda turns `name` into the test name suffix, so names must be unique and contain only
// characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Tls, Versions,
                         testing::Values(VersionCase{"Tls13", "-tls1_3", "TLSv1.3"},
                                         VersionCase{"Tls12", "-tls1_2", "TLSv1.2"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TlsStreamTest, EchoesOverIpv6Loopback)
{
    // Binding to ::1 with port 0 shows whether the host has an IPv6 loopback without claiming a
    // particular port. The probe is closed on both paths, before the skip as well.
    int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool haveIpv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (probe >= 0)
        ::close(probe);
    if (!haveIpv6)
        GTEST_SKIP() << "no IPv6 loopback here";
    // The arguments are spelled out here because serverArgs() always listens on 127.0.0.1.
    SServer server({"-accept", "[::1]:" + std::to_string(m_port), "-cert", TestPki::instance().ecCert, "-key",
                    TestPki::instance().ecKey, "-naccept", "1", "-rev"},
                   m_out);
    ASSERT_TRUE(server.started());
    SocketAddress address = *SocketAddress::parse("[::1]:" + std::to_string(m_port));
    EXPECT_EQ(runOnRuntime(echoLine("localhost", address, "six\n")), "xis\n");
}

// `trustRoot` false removes the root that SetUp added. `message` is compared with the whole error
// description, so a change in its wording fails the test.
struct RefusalCase {
    const char *name;
    bool trustRoot;
    const char *host;
    IoError::Kind kind;
    std::string message;
};

class Refusals : public TlsStreamTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ConnectFails)
{
    if (!GetParam().trustRoot)
        tls::testonly::clearTrustedRootsForTests();
    SServer server(serverArgs({"-rev"}), m_out);
    ASSERT_TRUE(server.started());
    // The lambda captures nothing and takes its values as parameters. Those are copied into the
    // coroutine frame, while captures would stay in the closure object.
    auto body = [](std::string host, SocketAddress address) -> Async<Result<tls::Connected>> {
        co_return co_await connectWithRetry(host, address);
    };
    Result<tls::Connected> c = runOnRuntime(body(GetParam().host, loopback(m_port)));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind(), GetParam().kind);
    EXPECT_EQ(c.error().describe(), GetParam().message);
}

// The leaf certificate names tls.test and localhost. The first case therefore has a matching name
// but no trusted issuer, and the second a trusted issuer but no matching name, so each reaches a
// different check.
INSTANTIATE_TEST_SUITE_P(
    Tls, Refusals,
    testing::Values(RefusalCase{"WithoutTheTestRoot", false, "localhost", IoError::Kind::Other,
                                "certificate verify failed: unable to get local issuer certificate"},
                    RefusalCase{"WrongHostName", true, "wrong.test", IoError::Kind::Other,
                                "certificate verify failed: hostname mismatch"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TlsStreamTest, AddressTextIsNotAHostNameAndNeedsNoSocket)
{
    // Calls tls::connect directly, so a refused connection would show up at once instead of being
    // retried.
    auto body = [](SocketAddress address) -> Async<Result<tls::Connected>> {
        co_return co_await tls::connect("127.0.0.1", address);
    };
    // Nothing listens on the port: a socket would have been refused instead.
    Result<tls::Connected> c = runOnRuntime(body(loopback(m_port)));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind(), IoError::Kind::InvalidData);
    EXPECT_EQ(c.error().describe(), "invalid dns name");
}

TEST_F(TlsStreamTest, PeerClosingDuringHandshakeIsAnEarlyEnd)
{
    auto body = []() -> Async<Result<tls::Connected>> {
        // Port 0 lets the kernel choose, and localAddress() then tells the client where to
        // connect.
        Result<net::tcp::TcpListener> listener = net::tcp::TcpListener::bind(loopback(0));
        if (!listener)
            co_return listener.error();
        SocketAddress address = listener->localAddress().value();
        // The server takes the ClientHello and hangs up without a word
        // (reading it first makes the close a clean end, not a reset).
        auto closer = [](net::tcp::TcpListener &l) -> Async<void> {
            auto accepted = co_await l.accept();
            if (!accepted)
                co_return;
            std::uint8_t hello[4096];
            auto n = co_await accepted->first.read(hello);
            (void)n;
        };
        // The task holds a reference to `listener`, which lives in this coroutine's frame.
        // Awaiting the handle before returning keeps that reference valid until the task is done.
        auto handle = rt::spawn(closer(listener.value()));
        Result<tls::Connected> c = co_await tls::connect("localhost", address);
        co_await handle;
        co_return c;
    };
    Result<tls::Connected> c = runOnRuntime(body());
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind(), IoError::Kind::UnexpectedEof);
    EXPECT_EQ(c.error().describe(), "EOF reached when reading TLS data");
}

// A server that takes the connection and never answers: it reads what comes
// until the client's socket closes.
Async<std::string> silentServer(net::tcp::TcpListener &listener)
{
    // The accepted socket belongs to this frame and stays open until the client goes away, so the
    // client sees neither data nor an end.
    auto accepted = co_await listener.accept();
    if (!accepted)
        co_return "accept failed";
    std::string seen;
    std::uint8_t buf[4096];
    for (;;) {
        Result<std::size_t> n = co_await accepted->first.read(buf);
        if (!n)
            co_return "server read failed: " + n.error().describe();
        // A read of 0 bytes is the client's orderly close; a reset would take the error branch
        // above. 0x16 is the TLS record type for handshake messages, and a record header is 5
        // bytes, so more than 5 bytes means that part of a handshake message arrived too.
        if (n.value() == 0)
            co_return seen.size() > 5 && seen[0] == 0x16 ? std::string("closed after hello") : "no hello";
        seen.append(reinterpret_cast<char *>(buf), n.value());
    }
}

TEST_F(TlsStreamTest, DestroyingAConnectThatWaitsForTheServerClosesItsSocket)
{
    auto body = []() -> Async<std::string> {
        Result<net::tcp::TcpListener> listener = net::tcp::TcpListener::bind(loopback(0));
        if (!listener)
            co_return "bind failed";
        auto server = rt::spawn(silentServer(listener.value()));
        // The connect waits in its handshake read until the timer wins the
        // race and destroys it.
        std::optional<Result<tls::Connected>> raced =
            co_await withTimeout(tls::connect("localhost", listener->localAddress().value()), 100ms);
        // An empty optional means that the timer won. A value would mean that the connect ended by
        // itself, with success or an error, and the test would prove nothing about destroying it.
        if (raced)
            co_return "the connect finished";
        // The server task ends only when it sees the client's socket close, so this wait depends
        // on the destroyed connect having released it.
        std::optional<std::string> seen = co_await server;
        co_return seen.value_or("server task dropped");
    };
    EXPECT_EQ(runOnRuntime(body()), "closed after hello");
}

TEST_F(TlsStreamTest, LargeWritesAndSmallReads)
{
    // Without -rev the server copies its stdin to the client and the client's data to its stdout.
    // -quiet keeps session details out of that file, which is later compared byte for byte.
    SServer server(serverArgs({"-quiet"}), m_out);
    ASSERT_TRUE(server.started());
    std::string fromServer(10000, 's');
    fromServer.front() = 'F';
    server.send(fromServer); // one record once the client is in
    std::string toServer;
    // 30000 bytes exceed the 16384 that one TLS record can carry, so the write has to span several
    // records. The repeating alphabet makes lost or reordered pieces visible.
    for (int i = 0; i < 30000; ++i)
        toServer += static_cast<char>('a' + i % 26);

    auto body = [](SocketAddress address, std::string out, std::string received) -> Async<std::string> {
        Result<tls::Connected> c = co_await connectWithRetry("localhost", address);
        if (!c)
            co_return "connect failed: " + c.error().describe();
        tls::TlsStream stream = tls::TlsStream::create(std::move(c->session), std::move(c->stream));
        std::uint8_t first = 0;
        // Taking one byte of a 10000-byte record leaves 9999 decrypted bytes, which the reader
        // must keep and hand out on later reads.
        Result<std::size_t> one = co_await stream.reader.read(std::span(&first, 1));
        if (!one || one.value() != 1 || first != 'F')
            co_return std::string("first read failed");
        std::string rest = co_await readExactly(stream.reader, 9999, 16384);
        // A single write() is expected to accept all 30000 bytes; writeAll() would hide a partial
        // result.
        Result<std::size_t> taken = co_await stream.writer.write(bytesOf(out));
        if (!taken || taken.value() != out.size())
            co_return std::string("write took less");
        // Closing with unread bytes queued would reset the connection and
        // could cost the server data it has not read yet: stay until it wrote
        // everything out (bounded).
        for (int i = 0; i < 1000 && fileSize(received) < out.size(); ++i)
            co_await sleepFor(5ms);
        co_return rest;
    };
    // The server's output path goes in as `received`, so the coroutine can watch that file grow.
    std::string rest = runOnRuntime(body(loopback(m_port), toServer, m_out));
    EXPECT_EQ(rest, fromServer.substr(1));
    server.closeInput();
    std::string received = server.finish();
    EXPECT_EQ(received.size(), toServer.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 30000-byte strings.
    EXPECT_TRUE(received == toServer);
}

// Forwards between a client and a server, one byte per send in each
// direction, so every TLS record arrives in one-byte pieces.
class ByteRelay {
public:
    // The socket is listening before the constructor returns, so a client that connects right
    // afterwards waits in the backlog and is not refused, even if the thread has not reached
    // accept().
    ByteRelay(std::uint16_t listenPort, std::uint16_t serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = address(listenPort);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listener, 1);
        m_thread = std::thread([this, serverPort] { run(serverPort); });
    }
    ~ByteRelay()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // Shutting the listener down first wakes a thread still blocked in accept(). The
        // descriptor is closed only after the join, so the thread cannot use a number that has
        // been reused.
        m_thread.join();
        ::close(m_listener);
    }

private:
    static sockaddr_in address(std::uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    // Runs until the source ends or either side fails, then closes only the sending half of `to`.
    // That passes the end of data on while the opposite direction can still deliver. MSG_NOSIGNAL
    // turns a vanished peer into an error return instead of a SIGPIPE that would kill the test
    // process.
    static void pipeBytes(int from, int to)
    {
        char c;
        while (::recv(from, &c, 1, 0) == 1) {
            if (::send(to, &c, 1, MSG_NOSIGNAL) != 1)
                break;
        }
        ::shutdown(to, SHUT_WR);
    }
    void run(std::uint16_t serverPort)
    {
        int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        int server = -1;
        // The server may still be starting, so up to 300 attempts are made, 10 ms apart. Each uses
        // a new socket, because the state of a socket after a failed connect is not portable.
        for (int i = 0; i < 300 && server < 0; ++i) {
            server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = address(serverPort);
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(server);
                server = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (server >= 0) {
            // Without TCP_NODELAY the kernel could hold back small sends and merge them, and the
            // receiver would no longer get single bytes.
            int one = 1;
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Each direction blocks on its own recv(), so the second one needs its own thread. It
            // refers to this function's locals and descriptors, hence the join before the closes.
            std::thread up([&] { pipeBytes(client, server); });
            pipeBytes(server, client);
            up.join();
            ::close(server);
        }
        ::close(client);
    }

    int m_listener = -1;
    std::thread m_thread;
};

// An OpenSSL server on a real socket that answers the first line it reads
// with that line reversed, one byte per TLS record.
class OneByteRecordServer {
public:
    // Setup finishes before the thread starts, so serve() finds the context and listener ready,
    // and `port` is already set when the test reads it.
    OneByteRecordServer()
    {
        const TestPki &pki = TestPki::instance();
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(m_ctx, pki.ecCert.c_str());
        SSL_CTX_use_PrivateKey_file(m_ctx, pki.ecKey.c_str(), SSL_FILETYPE_PEM);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listener, 1);
        // The bind used port 0, so the port the kernel picked has to be read back.
        socklen_t len = sizeof a;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneByteRecordServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The thread uses m_ctx, so the context is freed only after the join.
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_ctx);
    }

    std::uint16_t port = 0;
    // Incremented on the server thread and read from the test's thread, hence atomic.
    std::atomic<int> records{0};

private:
    void serve()
    {
        int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        SSL *ssl = SSL_new(m_ctx);
        // SSL_set_fd does not hand over the descriptor, so it is closed separately after SSL_free.
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string line;
            char c;
            while (line.empty() || line.back() != '\n') {
                if (SSL_read(ssl, &c, 1) != 1)
                    break;
                line += c;
            }
            // Skips the trailing newline while reversing and then puts it back at the end: "ab\n"
            // becomes "ba" and then "ba\n".
            std::string reply(line.rbegin() + 1, line.rend());
            reply += '\n';
            // Each SSL_write call produces its own record, so writing byte by byte yields one
            // record per character, newline included.
            for (char r : reply) {
                if (SSL_write(ssl, &r, 1) == 1)
                    ++records;
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX *m_ctx = nullptr;
    int m_listener = -1;
    std::thread m_thread;
};

TEST_F(TlsStreamTest, ReadsRepliesOfOneBytePerRecord)
{
    OneByteRecordServer server;
    // The line is 26 bytes long with its newline, so the reply should take 26 records.
    std::string line = "every byte its own record\n";
    EXPECT_EQ(runOnRuntime(echoLine("localhost", loopback(server.port), line), "RUZI API"),
              "drocer nwo sti etyb yreve\n");
    EXPECT_EQ(server.records.load(), static_cast<int>(line.size()));
}

TEST_F(TlsStreamTest, HandshakeAndTransferWithOneBytePieces)
{
    // The relay listens on m_port, where the client connects, so the server needs a second port.
    std::uint16_t serverPort = freeLoopbackPort(SOCK_STREAM);
    SServer server(serverArgs({"-rev"}, serverPort), m_out);
    ASSERT_TRUE(server.started());
    // Declared after the server and so destroyed before it: the relay's threads finish while the
    // server object still exists.
    ByteRelay relay(m_port, serverPort);
    std::string got = runOnRuntime(echoLine("localhost", loopback(m_port), "one byte at a time\n"), "RUZI API");
    EXPECT_EQ(got, "emit a ta etyb eno\n");
}

} // namespace
