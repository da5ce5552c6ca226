// The TLS session core against an OpenSSL server in memory: versions and
// suites, verification against the roots, and byte-by-byte delivery.
#include "MemoryTlsServer.h"
#include "TestPki.h"
#include "urt/tls/ClientSession.h"
#include "urt/tls/DnsName.h"
#include "urt/tls/TestRoots.h"
#include "urt/tls/TrustAnchors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

using namespace urt::tls;
using testsupport::MemoryTlsServer;
using testsupport::TestPki;

namespace {

std::span<const std::uint8_t> bytesOf(const std::string &s)
{
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Each test trusts the test root from SetUp to TearDown. The root list is global, and a store
// copies it when a config is built, so sessions must be made after the root is added.
class ClientSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testonly::addTrustedRootForTests(TestPki::instance().rootPem)); }
    void TearDown() override { testonly::clearTrustedRootsForTests(); }

    // EXPECT is used because ASSERT cannot return from a non-void function; if a step failed,
    // std::get throws. The session keeps the config alive after the local goes.
    std::unique_ptr<ClientSession> session(const std::string &host = "tls.test")
    {
        auto config = ClientConfig::build();
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const ClientConfig>>(config));
        auto s = ClientSession::create(std::get<0>(config), host);
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<ClientSession>>(s));
        return std::move(std::get<0>(s));
    }

    // Moves bytes both ways until both sides are quiet. The server's bytes
    // reach the client `chunk` at a time, each followed by processing.
    std::optional<TlsError> pump(ClientSession &c, MemoryTlsServer &s,
                                 std::size_t chunk = std::numeric_limits<std::size_t>::max())
    {
        auto first = c.processNewPackets();
        if (auto *e = std::get_if<TlsError>(&first))
            return *e;
        std::vector<std::uint8_t> buf(64 * 1024);
        // Caps the exchange, so two sides that never go quiet fail the test instead of hanging it.
        for (int round = 0; round < 50; ++round) {
            bool moved = false;
            while (std::size_t n = c.writeTls(buf)) {
                s.feed({buf.begin(), buf.begin() + static_cast<long>(n)});
                moved = true;
            }
            bool serverOk = s.step();
            // The server's last words (an alert) reach the client either way.
            std::vector<std::uint8_t> in = s.take();
            moved = moved || !in.empty();
            for (std::size_t i = 0; i < in.size();) {
                // readTls may take less than offered, so the index advances by its count. A failed
                // session takes 0, and the error return below is what ends the loop then.
                i += c.readTls({in.data() + i, std::min(chunk, in.size() - i)});
                auto r = c.processNewPackets();
                if (auto *e = std::get_if<TlsError>(&r))
                    return *e;
            }
            // Checked after the server's bytes are fed, so the client's own error takes precedence
            // over this text.
            if (!serverOk)
                return TlsError{"server gave up"};
            // Quiet means that a whole round moved nothing in either direction.
            if (!moved)
                return std::nullopt;
        }
        return TlsError{"no quiet state"};
    }

    std::string readAll(ClientSession &c)
    {
        std::string out;
        // Seven bytes make longer texts take several reads, which exercises the advancing start
        // offset: 10 bytes arrive as 7 and 3.
        std::uint8_t buf[7];
        while (std::size_t n = c.readPlaintext(buf))
            out.append(reinterpret_cast<char *>(buf), n);
        return out;
    }
};

// serverMax picks the version, since the client offers both; rsa picks the server's key type,
// which in TLS 1.2 decides between the ECDHE-RSA and ECDHE-ECDSA suites.
struct VersionCase {
    const char *name;
    int serverMax;
    bool rsa;
    const char *expectVersion;
};

class Versions : public ClientSessionTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(Versions, HandshakeAndEchoInMemory)
{
    const TestPki &pki = TestPki::instance();
    MemoryTlsServer server(GetParam().rsa ? pki.rsaCert : pki.ecCert, GetParam().rsa ? pki.rsaKey : pki.ecKey,
                           GetParam().serverMax);
    auto client = session();
    ASSERT_EQ(pump(*client, server), std::nullopt);
    EXPECT_FALSE(client->isHandshaking());
    EXPECT_EQ(client->protocolVersion(), GetParam().expectVersion);
    // Both lists are joined because the negotiated suite comes from one or the other, depending on
    // the version.
    std::string offered = std::string(ClientConfig::tls13Suites()) + ":" + ClientConfig::tls12Suites();
    EXPECT_NE(offered.find(client->cipherSuite()), std::string::npos) << client->cipherSuite();

    auto taken = client->writePlaintext(bytesOf("ping"));
    ASSERT_EQ(std::get<std::size_t>(taken), 4u);
    ASSERT_EQ(pump(*client, server), std::nullopt);
    EXPECT_EQ(server.readAll(), "ping");
    server.write("pong");
    ASSERT_EQ(pump(*client, server), std::nullopt);
    EXPECT_EQ(readAll(*client), "pong");
}

INSTANTIATE_TEST_SUITE_P(Tls, Versions,
                         testing::Values(VersionCase{"Tls13", TLS1_3_VERSION, false, "TLSv1.3"},
                                         VersionCase{"Tls12Ecdsa", TLS1_2_VERSION, false, "TLSv1.2"},
                                         VersionCase{"Tls12Rsa", TLS1_2_VERSION, true, "TLSv1.2"},
                                         VersionCase{"Tls13Rsa", TLS1_3_VERSION, true, "TLSv1.3"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Feeding one byte at a time makes processing meet partial records, where OpenSSL's want-read
// result must count as success, not failure. The 24-byte text also has to be reassembled from
// separate records.
TEST_F(ClientSessionTest, OneByteAtATimeAndOneByteRecords)
{
    const TestPki &pki = TestPki::instance();
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        MemoryTlsServer server(pki.ecCert, pki.ecKey, version);
        auto client = session();
        ASSERT_EQ(pump(*client, server, 1), std::nullopt) << version;
        std::string text = "records of one byte each";
        server.write(text, 1);
        ASSERT_EQ(pump(*client, server, 1), std::nullopt);
        EXPECT_EQ(readAll(*client), text);
    }
}

TEST_F(ClientSessionTest, LargePlaintextStaysBufferedForSmallReads)
{
    const TestPki &pki = TestPki::instance();
    MemoryTlsServer server(pki.ecCert, pki.ecKey);
    auto client = session();
    ASSERT_EQ(pump(*client, server), std::nullopt);
    std::string text(10000, 'x');
    text.back() = 'y';
    server.write(text);
    ASSERT_EQ(pump(*client, server), std::nullopt);
    // 10000 unread bytes are buffered, so the session asks for no more input.
    EXPECT_FALSE(client->wantsRead());
    std::uint8_t one = 0;
    EXPECT_EQ(client->readPlaintext({&one, 1}), 1u);
    EXPECT_EQ(one, 'x');
    // After the single byte, 9999 remain: 1428 reads of 7 bytes and a last one of 3.
    EXPECT_EQ(readAll(*client).size(), 9999u);
    EXPECT_TRUE(client->wantsRead());
}

// Each case changes what the client trusts, the name it expects, the certificate the server shows,
// or the versions and suites the server allows.
struct RefusalCase {
    const char *name;
    bool trustRoot;
    std::string host;
    bool stranger;
    int serverMax;
    const char *serverCiphers;
    std::string error; // a prefix of the client's error
};

class Refusals : public ClientSessionTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, HandshakeFails)
{
    const RefusalCase &c = GetParam();
    // This must come before session(), which copies the trusted roots into the new context's
    // store.
    if (!c.trustRoot)
        testonly::clearTrustedRootsForTests();
    const TestPki &pki = TestPki::instance();
    MemoryTlsServer server(c.stranger ? pki.strangerCert : pki.ecCert, c.stranger ? pki.strangerKey : pki.ecKey,
                           c.serverMax, c.serverCiphers, TLS1_VERSION);
    auto client = session(c.host);
    auto error = pump(*client, server);
    ASSERT_TRUE(error);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(error->message.rfind(c.error, 0), 0u) << error->message;
    // A failed session stays failed.
    EXPECT_TRUE(std::holds_alternative<TlsError>(client->processNewPackets()));
    EXPECT_TRUE(std::holds_alternative<TlsError>(client->writePlaintext(bytesOf("x"))));
}

// The first three are the client's own certificate checks. In the last two the server finds no
// common version or suite, and the expected text is its alert as the client reads it.
INSTANTIATE_TEST_SUITE_P(
    Tls, Refusals,
    testing::Values(
        RefusalCase{"PrivateRootNotTrusted", false, "tls.test", false, TLS1_3_VERSION, nullptr,
                    "certificate verify failed: unable to get local issuer certificate"},
        RefusalCase{"WrongHostName", true, "other.test", false, TLS1_3_VERSION, nullptr,
                    "certificate verify failed: hostname mismatch"},
        RefusalCase{"UnrelatedRoot", true, "tls.test", true, TLS1_3_VERSION, nullptr,
                    "certificate verify failed: unable to get local issuer certificate"},
        RefusalCase{"Tls11Only", true, "tls.test", false, TLS1_1_VERSION, nullptr,
                    "error:0A00042E:SSL routines::tlsv1 alert protocol version"},
        RefusalCase{"CbcSuiteOnly", true, "tls.test", false, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA",
                    "error:0A000410:SSL routines::sslv3 alert handshake failure"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClientSessionTest, TamperedRecordFailsTheSession)
{
    const TestPki &pki = TestPki::instance();
    MemoryTlsServer server(pki.ecCert, pki.ecKey);
    auto client = session();
    ASSERT_EQ(pump(*client, server), std::nullopt);
    server.write("secret");
    // pump left nothing pending on the server, so this is just the record for the text above.
    auto record = server.take();
    // The authentication tag ends an AEAD record, so one flipped bit there fails the whole record.
    record.back() ^= 1;
    client->readTls(record);
    auto r = client->processNewPackets();
    ASSERT_TRUE(std::holds_alternative<TlsError>(r));
    EXPECT_NE(std::get<TlsError>(r).message.find("bad record mac"), std::string::npos) << std::get<TlsError>(r).message;
    EXPECT_EQ(readAll(*client), "");
}

TEST(DnsName, AcceptsNamesAndRefusesAddresses)
{
    for (const char *ok : {"localhost", "tls.test", "a.b-c.d_e.example.", "xn--bcher-kva.example", "1.2.3.4.example"})
        EXPECT_FALSE(checkDnsName(ok)) << ok;
    for (const char *bad : {"", ".", "127.0.0.1", "::1", "[::1]", "a..b", "-a.example", "a-.example", "a b.example",
                            "a.example:443", "ex\xc3\xa4mple.com", "1.2.3.4", "a.123"})
        EXPECT_TRUE(checkDnsName(bad)) << bad;
    // A label may have 63 characters, so 64 is the first refused length.
    EXPECT_TRUE(checkDnsName(std::string(64, 'a') + ".example"));
    EXPECT_FALSE(checkDnsName(std::string(63, 'a') + ".example"));
}

TEST(TrustAnchors, HoldEveryBuiltInRoot)
{
    // Counted independently: the PEM files the build embedded.
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(URT_TLS_ROOTS_DIR))
        files += entry.path().extension() == ".crt";
    // Guards the comparison below, which two zero counts would satisfy.
    EXPECT_GT(files, 100u);
    EXPECT_EQ(TrustAnchors::builtInCount(), files);
}

// nm lists the library's symbols with demangled names and grep counts the matching lines, so a
// count of 0 is expected for the test-only function.
TEST(TrustAnchors, ReleaseLibraryHasNoTestSeam)
{
    std::string command = "nm -C " + std::string(URT_TLS_RELEASE_LIBRARY) + " | grep -c TrustedRootForTests";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buf[32] = {};
    ASSERT_TRUE(fgets(buf, sizeof buf, pipe));
    pclose(pipe);
    EXPECT_EQ(std::string(buf), "0\n");
}

} // namespace
