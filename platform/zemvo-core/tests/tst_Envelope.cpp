// The handshake and session envelopes between the two roles: round trips,
// every kind of refusal, and an independent peer for the handshake.
#include "CoreTestSupport.h"
#include "Envelope.h"

#include <zemvocore/ZemvoServerRole.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace coretest;
using zcore::Bytes;

namespace {

// Drives the envelope functions directly, with the state of both roles held in local objects.
// Sealing a handshake fills the client's state and opening it fills the server's; from there
// either a sealed reply goes back, or the two states become a pair of session channels, which
// joinedChannels() prepares for the session tests. A successful open also records the nonce or
// sequence number it used, so the order of the opens is part of what is tested. Both roles are
// given this fixed time, which lets a test choose the age of a handshake; the test with the Python
// peer uses the real clock.
const uint64_t kNow = 1800000000;

Bytes toBytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The static key in both forms: the raw value and the server role's.
struct ServerKeyHolder {
    // Declared before key, so it is initialised first; the constructor then builds the server
    // role's key from the same private value.
    zcore::OwnedEcKey raw_{zcore::engine().ec_rand_keypair(zcore::engine().default_curve)};
    ZemvoServerKey *key = nullptr;
    ServerKeyHolder()
    {
        CFDataRef der = CFDataCreate(nullptr, raw_->pri_data->bytes, static_cast<CFIndex>(raw_->pri_data->length));
        key = zemvoServerKeyFromPrivate(der);
        CFRelease(der);
    }
    ~ServerKeyHolder() { zemvoServerKeyFree(&key); }
    // Takes the public key the way the server role publishes it, as base64, and decodes it into
    // the raw bytes that sealHandshake expects.
    Bytes publicKey() const
    {
        CFStringRef b64 = zemvoServerKeyPublic(key);
        Bytes out;
        zcore::fromBase64(text(b64), out);
        CFRelease(b64);
        return out;
    }
    const ec_key *raw() const { return raw_.get(); }
};

class EnvelopeTest : public LeakCheckedTest
{
protected:
    ServerKeyHolder server;
    // Each test gets a new fixture object and so starts with an empty nonce cache; handshakes
    // within one test share it.
    zcore::NonceCache nonces;

    // A client and a server channel joined through a real handshake.
    void joinedChannels(zcore::SessionChannel &client, zcore::SessionChannel &serverSide)
    {
        zcore::HandshakeState clientState, serverState;
        Bytes env = zcore::sealHandshake(server.publicKey(), toBytes("{\"op\":\"login\"}"), kNow, clientState);
        Bytes json;
        ASSERT_EQ(zcore::openHandshake(server.raw(), env, kNow, nonces, serverState, json),
                  zcore::HandshakeError::None);
        Bytes snonce, sepk;
        // The server's end has to come first: it produces the session ID, nonce and ephemeral key
        // from which the client builds its end. The handshake states are local, so the channels
        // must work without them afterwards.
        ASSERT_TRUE(zcore::serverSessionFromHandshake(serverState, serverSide, snonce, sepk));
        ASSERT_TRUE(zcore::clientSessionFromReply(clientState, serverSide.keys.sessionId, snonce, sepk, client));
    }
};

TEST_F(EnvelopeTest, handshakeOpensAndReplyComesBack)
{
    zcore::HandshakeState clientState, serverState;
    Bytes env = zcore::sealHandshake(server.publicKey(), toBytes("{\"op\":\"login\"}"), kNow, clientState);
    ASSERT_FALSE(env.empty());
    Bytes json;
    // Ten seconds between the two clocks are tolerated; the refusal cases below use 301.
    ASSERT_EQ(zcore::openHandshake(server.raw(), env, kNow + 10, nonces, serverState, json),
              zcore::HandshakeError::None);
    EXPECT_EQ(json, toBytes("{\"op\":\"login\"}"));
    Bytes reply = zcore::sealHandshakeReply(serverState, toBytes("{\"status\":0}"));
    Bytes answer;
    ASSERT_TRUE(zcore::openHandshakeReply(clientState, reply, answer));
    EXPECT_EQ(answer, toBytes("{\"status\":0}"));
}

TEST_F(EnvelopeTest, everyAlteredByteOfAHandshakeIsRefused)
{
    zcore::HandshakeState clientState;
    Bytes env = zcore::sealHandshake(server.publicKey(), toBytes("{\"pw\":\"token\"}"), kNow, clientState);
    ASSERT_FALSE(env.empty());
    for (std::size_t i = 0; i < env.size(); ++i) {
        Bytes altered = env;
        altered[i] ^= 0x01;
        // Each attempt has its own cache, so a refusal can come from the altered byte and not from
        // a nonce recorded by an earlier attempt. Which error results depends on the byte, so
        // anything but None passes.
        zcore::NonceCache fresh;
        zcore::HandshakeState serverState;
        Bytes json;
        EXPECT_NE(zcore::openHandshake(server.raw(), altered, kNow, fresh, serverState, json),
                  zcore::HandshakeError::None)
            << "byte " << i;
        EXPECT_TRUE(json.empty());
    }
}

// The offset is added to the server's clock, replay opens the envelope once beforehand, and
// otherKey makes a different server try it. The name becomes part of the test's name, where the
// framework allows no spaces.
struct HandshakeCase {
    const char *name;
    int64_t clockOffset;
    bool replay;
    bool otherKey;
    zcore::HandshakeError expected;
};

class HandshakeRefusal : public EnvelopeTest, public ::testing::WithParamInterface<HandshakeCase>
{};

TEST_P(HandshakeRefusal, isRefused)
{
    const HandshakeCase &c = GetParam();
    ServerKeyHolder other;
    zcore::HandshakeState clientState, serverState;
    Bytes env = zcore::sealHandshake(server.publicKey(), toBytes("{}"), kNow, clientState);
    Bytes json;
    // The first opening must succeed, as that is what records the nonce; the second then differs
    // in nothing else.
    if (c.replay) {
        ASSERT_EQ(zcore::openHandshake(server.raw(), env, kNow, nonces, serverState, json),
                  zcore::HandshakeError::None);
    }
    // A negative offset works although kNow is unsigned, since the sum wraps round: 1800000000
    // with -301 gives 1799999699.
    EXPECT_EQ(zcore::openHandshake(c.otherKey ? other.raw() : server.raw(), env, kNow + c.clockOffset, nonces,
                                   serverState, json),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandshakeRefusal,
                         ::testing::Values(HandshakeCase{"tooOld", 301, false, false, zcore::HandshakeError::Stale},
                                           HandshakeCase{"fromTheFuture", -301, false, false,
                                                         zcore::HandshakeError::Stale},
                                           HandshakeCase{"replayed", 0, true, false, zcore::HandshakeError::Replayed},
                                           HandshakeCase{"otherServer", 0, false, true,
                                                         zcore::HandshakeError::UnknownKey}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EnvelopeTest, sessionCarriesBothDirections)
{
    zcore::SessionChannel client, serverSide;
    joinedChannels(client, serverSide);
    Bytes plain;
    ASSERT_TRUE(zcore::openSession(serverSide, zcore::sealSession(client, toBytes("request")), plain));
    EXPECT_EQ(plain, toBytes("request"));
    ASSERT_TRUE(zcore::openSession(client, zcore::sealSession(serverSide, toBytes("frame")), plain));
    EXPECT_EQ(plain, toBytes("frame"));
}

TEST_F(EnvelopeTest, sessionRefusesReplayReflectionAndTampering)
{
    zcore::SessionChannel client, serverSide;
    joinedChannels(client, serverSide);
    Bytes env = zcore::sealSession(client, toBytes("pay 10"));
    Bytes plain;
    // Reflected back at its sender.
    EXPECT_FALSE(zcore::openSession(client, env, plain));
    // The altered copies are tried before the genuine envelope. A refused one must not use up the
    // sequence number, or the opening after the loop would fail as a replay.
    for (std::size_t i = 0; i < env.size(); ++i) {
        Bytes altered = env;
        altered[i] ^= 0x80;
        EXPECT_FALSE(zcore::openSession(serverSide, altered, plain)) << "byte " << i;
    }
    ASSERT_TRUE(zcore::openSession(serverSide, env, plain));
    EXPECT_FALSE(zcore::openSession(serverSide, env, plain)) << "replay";
}

TEST_F(EnvelopeTest, windowTakesLateArrivalsOnlyOnceAndNotTooLate)
{
    zcore::SessionChannel client, serverSide;
    joinedChannels(client, serverSide);
    // Setting the counter by hand skips ahead without sealing thousands of frames. With a window
    // of W numbers and W + 100 as the latest, the oldest number still taken is 101, so 101 opens
    // and 76 does not.
    client.nextSequence = 76;
    const Bytes at76 = zcore::sealSession(client, toBytes("m"));
    client.nextSequence = 101;
    const Bytes at101 = zcore::sealSession(client, toBytes("m"));
    client.nextSequence = zcore::kReplayWindowBits + 100;
    const Bytes latest = zcore::sealSession(client, toBytes("m"));
    Bytes plain;
    ASSERT_TRUE(zcore::openSession(serverSide, latest, plain));
    EXPECT_TRUE(zcore::openSession(serverSide, at101, plain));   // inside the window
    EXPECT_FALSE(zcore::openSession(serverSide, at101, plain));  // once only
    EXPECT_FALSE(zcore::openSession(serverSide, at76, plain));   // a whole window behind
}

// The server seals a sign-in backlog onto the push channel, then an answer to
// a request; the answer is opened first, on another road. Every frame of the
// backlog still opens once, in order.
class LateBacklog : public EnvelopeTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(LateBacklog, framesBehindAnAnswerOpenedFirstStillOpenOnce)
{
    zcore::SessionChannel client, serverSide;
    joinedChannels(client, serverSide);
    std::vector<Bytes> frames;
    for (int i = 0; i < GetParam(); ++i)
        frames.push_back(zcore::sealSession(serverSide, toBytes("frame " + std::to_string(i))));
    // Sealed last, the answer has the highest sequence number. Opening it first moves the client's
    // window forward by the whole backlog.
    const Bytes answer = zcore::sealSession(serverSide, toBytes("answer"));
    Bytes plain;
    ASSERT_TRUE(zcore::openSession(client, answer, plain));
    for (int i = 0; i < GetParam(); ++i) {
        // The first frame is the furthest behind: with 20000 frames it lies 20000 numbers before
        // the answer, so the window must span at least 20001 numbers for it to open.
        ASSERT_TRUE(zcore::openSession(client, frames[i], plain)) << "frame " << i;
        EXPECT_EQ(plain, toBytes("frame " + std::to_string(i)));
    }
    EXPECT_FALSE(zcore::openSession(client, frames.front(), plain)) << "replay";
    EXPECT_FALSE(zcore::openSession(client, answer, plain)) << "replay";
}

INSTANTIATE_TEST_SUITE_P(Backlogs, LateBacklog, ::testing::Values(1000, 1025, 20000));

TEST(ReplayWindow, farJumpKeepsOnlyTheWindow)
{
    zcore::ReplayWindow window;
    // accept() both tests a number and records it, so asking twice about the same number gives
    // true and then false.
    ASSERT_TRUE(window.accept(5));
    const uint64_t far = 40 * zcore::kReplayWindowBits;
    ASSERT_TRUE(window.accept(far));
    EXPECT_FALSE(window.accept(5));
    // Exactly one window behind is already too old, while one number later is the oldest still
    // taken.
    EXPECT_FALSE(window.accept(far - zcore::kReplayWindowBits));
    EXPECT_TRUE(window.accept(far - zcore::kReplayWindowBits + 1));
    EXPECT_FALSE(window.accept(far - zcore::kReplayWindowBits + 1));
    // This number was jumped over but never seen, so it is still free. At the other end, 0 lies
    // far behind the window, like 5.
    EXPECT_TRUE(window.accept(far - 1));
    EXPECT_FALSE(window.accept(far));
    EXPECT_FALSE(window.accept(0));
}

TEST_F(EnvelopeTest, sessionFromAnotherHandshakeDoesNotOpen)
{
    // Both pairs come from the same server key at the same time, so what keeps their frames apart
    // is what each handshake produced for itself.
    zcore::SessionChannel a, aServer, b, bServer;
    joinedChannels(a, aServer);
    joinedChannels(b, bServer);
    Bytes plain;
    EXPECT_FALSE(zcore::openSession(bServer, zcore::sealSession(a, toBytes("x")), plain));
}

TEST_F(EnvelopeTest, serverRoleInterfaceRoundTrip)
{
    zcore::HandshakeState clientState;
    Bytes env = zcore::sealHandshake(server.publicKey(), toBytes("{\"op\":\"login\"}"), kNow, clientState);
    Releaser r;
    ZemvoServerNonces *cache = zemvoServerNoncesCreate();
    CFDataRef json = nullptr;
    int32_t status = 0;
    // The server role takes the time as an argument, so it gets the fixed time the envelope was
    // sealed with; the real clock would make the handshake stale.
    ZemvoServerHandshake *hs = zemvoServerOpenHandshake(server.key, r(cfData(ByteVector(env.begin(), env.end()))),
                                                        static_cast<int64_t>(kNow), cache, &json, &status);
    ASSERT_EQ(status, 1);
    r(json);
    CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
    ZemvoServerSession *session = zemvoServerAcceptSession(hs, &sid, &snonce, &sepk);
    ASSERT_NE(session, nullptr);
    r(sid), r(snonce), r(sepk);
    Bytes id, nonce, ephemeral;
    // The C interface hands these values out as base64 text, while the client function below works
    // on raw bytes.
    ASSERT_TRUE(zcore::fromBase64(text(sid), id) && zcore::fromBase64(text(snonce), nonce)
                && zcore::fromBase64(text(sepk), ephemeral));
    zcore::SessionChannel client;
    ASSERT_TRUE(zcore::clientSessionFromReply(clientState, id, nonce, ephemeral, client));
    Bytes sealed = zcore::sealSession(client, toBytes("hello"));
    CFDataRef opened = r(zemvoServerSessionOpen(session, r(cfData(ByteVector(sealed.begin(), sealed.end())))));
    EXPECT_EQ(bytes(opened), ByteVector({'h', 'e', 'l', 'l', 'o'}));
    // The session ID is read from the envelope alone, with neither session nor key passed in, so a
    // server can find out which session an envelope belongs to before opening it.
    CFDataRef named = r(zemvoServerEnvelopeSessionId(r(cfData(ByteVector(sealed.begin(), sealed.end())))));
    EXPECT_EQ(bytes(named), ByteVector(id.begin(), id.end()));
    zemvoServerSessionFree(&session);
    zemvoServerHandshakeFree(&hs);
    zemvoServerNoncesFree(&cache);
    EXPECT_EQ(session, nullptr);
}

// A file that cannot be opened reads as an empty string, so a missing reply shows up later as a
// reply that does not open.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string &path, const Bytes &content)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
}

TEST_F(EnvelopeTest, independentPeerOpensHandshakeAndAnswers)
{
    const char *python = std::getenv("ZEMVO_PYTHON3");
    const char *source = std::getenv("ZEMVO_SOURCE_DIR");
    // Checked before use, because building a std::string from a null pointer is undefined.
    ASSERT_TRUE(python && source);
    // A folder of its own: runs of this test in other build trees share /tmp.
    std::string pattern = ::testing::TempDir() + "zemvo-envelope-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string dir = pattern;
    std::string keyPath = dir + "/server.der", envPath = dir + "/handshake.bin", replyPath = dir + "/reply.bin";
    // The peer plays the server, so it needs the private key as a file; the client's state never
    // leaves this process.
    CFDataRef der = zemvoServerKeyPrivate(server.key);
    writeAll(keyPath, zcore::bytesOf(der));
    CFRelease(der);
    zcore::HandshakeState clientState;
    // The peer is a separate process and gets no time on its command line, so the handshake
    // carries the real time instead of kNow.
    uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    writeAll(envPath, zcore::sealHandshake(server.publicKey(), toBytes("{\"op\":\"login\",\"user\":\"ann\"}"), now,
                                           clientState));
    // The reply text is in single quotes so that the shell passes its double quotes through
    // unchanged.
    std::string cmd = std::string(python) + " " + source + "/platform/zemvo-core/tests/handshake_peer.py " + keyPath
                      + " " + envPath + " " + replyPath + " '{\"status\":0}'";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
        printed.append(chunk, n);
    // The exit status is checked first, since the printed text and the reply file mean little if
    // the peer failed.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(printed, "{\"op\":\"login\",\"user\":\"ann\"}");
    Bytes answer;
    // The state left from sealing opens the peer's reply, which shows that both sides derived the
    // same keys independently.
    ASSERT_TRUE(zcore::openHandshakeReply(clientState, toBytes(readAll(replyPath)), answer));
    EXPECT_EQ(answer, toBytes("{\"status\":0}"));
    std::filesystem::remove_all(dir);
}

}
