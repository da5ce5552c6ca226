// The client's public calls against the server role: a login-style
// handshake, the established session in both directions, and the session
// shared by threads while the active session is swapped and ended.
#include "CoreAccountFixture.h"
#include "CoreTestSupport.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <atomic>
#include <ctime>
#include <thread>

using namespace coretest;

namespace {

// Plays client and server against each other in one process, so both ends of the handshake and
// session run real code. SetUp publishes a fresh server key and makes a new session the active
// one; establish() then takes a request and its reply across and leaves m_session and m_server as
// the two ends of one channel. Tests that send frames call it first, while the foreign-reply test
// stays with the bare handshake. The active session and the list of server keys belong to the
// process, not to a test, so TearDown resets both.
class CoreServerSessionTest : public LeakCheckedTest
{
protected:
    // One account serves the whole suite, while keys, nonces and sessions are made anew for each
    // test, so a test must leave the account unchanged.
    static void SetUpTestSuite() { s_account = std::make_unique<TestAccount>(makeAccount("ann", "uid-7:host", "pw")); }
    static void TearDownTestSuite() { s_account.reset(); }

    void SetUp() override
    {
        // The base SetUp runs first and the base TearDown last, so whatever this fixture creates
        // and releases falls between the two.
        LeakCheckedTest::SetUp();
        m_key = zemvoServerKeyCreate();
        m_nonces = zemvoServerNoncesCreate();
        CFStringRef pub = zemvoServerKeyPublic(m_key);
        // With kCFTypeArrayCallBacks the array retains the string, so pub's own reference still
        // has to be released below as well as the array.
        CFArrayRef keys = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&pub), 1, &kCFTypeArrayCallBacks);
        ASSERT_EQ(zemvoCryptoSetServerKeys(keys), 1);
        CFRelease(keys);
        CFRelease(pub);
        int32_t status = 0;
        m_session = openWithStorageKeys(*s_account, &status);
        ASSERT_EQ(status, 1);
        setActiveSession(m_session);
    }
    void TearDown() override
    {
        setActiveSession(nullptr);
        // m_server is still null when the test never called establish(), so this call has to
        // accept a null session.
        zemvoServerSessionFree(&m_server);
        zemvoServerNoncesFree(&m_nonces);
        zemvoServerKeyFree(&m_key);
        // The key list is replaced by an empty one, so that a later test cannot seal a handshake
        // to the key just freed.
        CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
        zemvoCryptoSetServerKeys(none);
        CFRelease(none);
        LeakCheckedTest::TearDown();
    }

    // Client handshake → server → reply with the session values → client.
    void establish()
    {
        Releaser r;
        int32_t status = 0;
        CFDataRef envelope = r(activeSessionBeginServerHandshake(m_session, r(cfData(std::string("{\"op\":\"login\"}"))), &status));
        ASSERT_EQ(status, 1);
        CFDataRef json = nullptr;
        ZemvoServerHandshake *hs = zemvoServerOpenHandshake(m_key, envelope, std::time(nullptr), m_nonces, &json, &status);
        ASSERT_EQ(status, 1);
        r(json);
        EXPECT_EQ(bytes(json), ByteVector({'{', '"', 'o', 'p', '"', ':', '"', 'l', 'o', 'g', 'i', 'n', '"', '}'}));
        CFStringRef sid = nullptr, snonce = nullptr, sepk = nullptr;
        // Accepting yields the server's end of the channel plus three strings from which the
        // client builds its own end. The handshake must stay alive until the reply is sealed too,
        // and m_server goes on working after it is freed.
        m_server = zemvoServerAcceptSession(hs, &sid, &snonce, &sepk);
        r(sid), r(snonce), r(sepk);
        CFDataRef reply = r(zemvoServerSealReply(hs, r(cfData(std::string("{\"status\":0}")))));
        zemvoServerHandshakeFree(&hs);
        CFDataRef answer = r(activeSessionOpenServerReply(m_session, reply, &status));
        ASSERT_EQ(status, 1);
        EXPECT_EQ(bytes(answer).size(), 12u);
        // The three values go straight from the server call to the client here; the sealed reply
        // carries just the 12 bytes of {"status":0}.
        ASSERT_EQ(activeSessionStartServerSession(m_session, sid, snonce, sepk), 1);
    }

    static std::unique_ptr<TestAccount> s_account;
    ZemvoServerKey *m_key = nullptr;
    ZemvoServerNonces *m_nonces = nullptr;
    ZemvoServerSession *m_server = nullptr;
    ZemvoSessionRef m_session = nullptr;
};
std::unique_ptr<TestAccount> CoreServerSessionTest::s_account;

TEST_F(CoreServerSessionTest, loginHandshakeOpensASessionBothWays)
{
    establish();
    Releaser r;
    CFDataRef sealed = nullptr;
    // The codec calls answer nonzero for success and 0 for refusal, with the data in the out
    // parameter, unlike the calls that report through a status.
    ASSERT_NE(zemvoContextEncServerSessionBytes(m_session, r(cfData(std::string("request"))), &sealed), 0);
    r(sealed);
    EXPECT_EQ(bytes(r(zemvoServerSessionOpen(m_server, sealed))), ByteVector({'r', 'e', 'q', 'u', 'e', 's', 't'}));
    EXPECT_EQ(zemvoServerSessionOpen(m_server, sealed), nullptr) << "replay";
    CFDataRef frame = r(zemvoServerSessionSeal(m_server, r(cfData(std::string("frame")))));
    CFDataRef opened = nullptr;
    ASSERT_NE(zemvoContextDecServerSessionBytes(m_session, frame, &opened), 0);
    r(opened);
    EXPECT_EQ(bytes(opened), ByteVector({'f', 'r', 'a', 'm', 'e'}));
    CFDataRef again = nullptr;
    EXPECT_EQ(zemvoContextDecServerSessionBytes(m_session, frame, &again), 0) << "replayed frame";
    EXPECT_EQ(again, nullptr);
    // The client does not open its own requests.
    EXPECT_EQ(zemvoContextDecServerSessionBytes(m_session, sealed, &again), 0);
}

TEST_F(CoreServerSessionTest, replyToAnotherHandshakeDoesNotOpen)
{
    Releaser r;
    int32_t status = 0;
    // This handshake leaves m_session waiting for a reply of its own. Without it, the refusal
    // below could come merely from there being no handshake to match.
    r(activeSessionBeginServerHandshake(m_session, r(cfData(std::string("{}"))), &status));
    // The second session uses the same account and server key, so the handshake is all that
    // differs between the two.
    ZemvoSessionRef other = openWithStorageKeys(*s_account, &status);
    CFDataRef envelope = r(activeSessionBeginServerHandshake(other, r(cfData(std::string("{}"))), &status));
    CFDataRef json = nullptr;
    ZemvoServerHandshake *hs = zemvoServerOpenHandshake(m_key, envelope, std::time(nullptr), m_nonces, &json, &status);
    r(json);
    CFDataRef reply = r(zemvoServerSealReply(hs, r(cfData(std::string("{\"status\":0}")))));
    zemvoServerHandshakeFree(&hs);
    EXPECT_EQ(activeSessionOpenServerReply(m_session, reply, &status), nullptr);
    EXPECT_EQ(status, -19);
    // This session was never made the active one, so TearDown would not end it.
    logoutActiveSession(other);
}

// Frames are sealed on several threads at once; every one opens once on the
// server, in whatever order they arrive. Meanwhile the session is ended.
TEST_F(CoreServerSessionTest, threadsShareTheSessionUntilItEnds)
{
    establish();
    constexpr int kThreads = 4, kFrames = 50;
    // The outer vector has its full size before the threads start and each thread appends to its
    // own slot, so no lock is needed.
    std::vector<std::vector<ByteVector>> sealed(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t, &sealed] {
            for (int i = 0; i < kFrames; ++i) {
                CFDataRef in = cfData(std::string("frame"));
                CFDataRef out = nullptr;
                if (zemvoContextEncServerSessionBytes(getActiveSession() ? m_session : nullptr, in, &out))
                    sealed[t].push_back(bytes(out));
                if (out)
                    CFRelease(out);
                CFRelease(in);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    int opened = 0;
    for (auto &list : sealed) {
        for (auto &frame : list) {
            Releaser r;
            // Frames are opened thread by thread, not in the order they were sealed. If two
            // threads had sealed under the same sequence number, the server would refuse the
            // second as a replay and the count would fall below 4 × 50 = 200.
            opened += r(zemvoServerSessionOpen(m_server, r(cfData(frame)))) != nullptr;
        }
    }
    EXPECT_EQ(opened, kThreads * kFrames);

    std::atomic<bool> stop{false};
    std::thread reader([&stop] {
        while (!stop) {
            CFDataRef in = cfData(std::string("late"));
            int32_t status = 0;
            const ZemvoSealPlace place{"Zemvo_User", "userImageSec", "row"};
            // The session is fetched anew on each turn, so a turn may meet the live session, one
            // being ended or none. A null result is therefore as acceptable as a sealed one, and
            // the status is not checked.
            CFDataRef out = activeSessionEncryptBytes(getActiveSession(), &place, in, &status);
            if (out)
                CFRelease(out);
            CFRelease(in);
        }
    });
    setActiveSession(nullptr); // ends the session under the reader
    stop = true;
    // The reader must be joined before the test returns, since it uses the local stop flag and
    // destroying a joinable std::thread terminates the process.
    reader.join();
    CFDataRef out = nullptr;
    Releaser r;
    EXPECT_EQ(zemvoContextEncServerSessionBytes(m_session, r(cfData(std::string("x"))), &out), 0);
}

}

// The download request names one message under the session's seal; the
// answer is either a bare API status or the packet itself.
TEST_F(CoreServerSessionTest, downloadTextOpensOnTheServerAndAnswersAreSorted)
{
    establish();
    Releaser r;
    int32_t status = 0;
    CFStringRef text = r(activeSessionDownloadMsgString(m_session, r(cfString("M0123")), &status));
    ASSERT_EQ(status, 1);
    ASSERT_NE(text, nullptr);
    // The text is a session envelope in base64, so once decoded it opens on the server like any
    // other request.
    CFDataRef envelope = r(CFGetDataFromBase64(text));
    ASSERT_NE(envelope, nullptr);
    const ByteVector json = bytes(r(zemvoServerSessionOpen(m_server, envelope)));
    EXPECT_EQ(std::string(json.begin(), json.end()), R"({"op":"downloadMsg","id":"M0123"})");
    EXPECT_EQ(activeSessionDownloadMsgString(m_session, r(cfString("")), &status), nullptr);
    EXPECT_EQ(status, -2);

    struct Case { std::string answer; int32_t code; int32_t out; };
    // Each case gives the answer, the returned code and the value written to out. "16" yields 16
    // in both; "x1" and the empty answer return -2 but write 0; a packet starting with byte 1
    // gives 0 and 0, just as the answer "0" does.
    for (const Case &c : {Case{"16", 16, 16}, Case{"0", 0, 0}, Case{"7", 7, 7}, Case{"x1", -2, 0}, Case{"", -2, 0},
                          Case{"\x01\x02\x03 packet", 0, 0}}) {
        // Starting from -99, a value no case expects, shows that out is written even when the
        // answer is refused.
        int32_t out = -99;
        EXPECT_EQ(zemvoMsgDownloadErrorCheck(m_session, r(cfData(c.answer)), &out), c.code) << c.answer;
        EXPECT_EQ(out, c.out) << c.answer;
    }
    EXPECT_EQ(zemvoMsgDownloadErrorCheck(m_session, nullptr, nullptr), -2);
}
