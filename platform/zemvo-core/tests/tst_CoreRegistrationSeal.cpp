// Registration payloads between the client calls and the server role, with
// no session on either side: the round trip, every refusal of a tampered,
// replayed or misnamed payload, replies that must not open, and the parsing
// of bare status replies.
#include "CoreTestSupport.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocore/ZemvoServerRole.h>

#include <ctime>

using namespace coretest;

namespace {

// The array retains the public key through kCFTypeArrayCallBacks, so the local reference can be
// released at once. The caller owns the returned array.
CFArrayRef keyArray(ZemvoServerKey *key)
{
    CFStringRef pub = zemvoServerKeyPublic(key);
    CFArrayRef keys = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&pub), 1, &kCFTypeArrayCallBacks);
    CFRelease(pub);
    return keys;
}

// The server keys are set without a session or other handle, so they outlast a test. Setting an
// empty array takes them away again.
void clearServerKeys()
{
    CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    zemvoCryptoSetServerKeys(none);
    CFRelease(none);
}

// The text with one Base64-decoded byte changed, encoded again.
CFStringRef withFlippedByte(CFStringRef base64, std::size_t offset)
{
    // The offset counts decoded bytes, not Base64 characters, and must lie within them, since the
    // index is not checked. The result is valid Base64 again, so a refusal comes from the content.
    // The caller owns the returned string.
    CFDataRef raw = CFGetDataFromBase64(base64);
    ByteVector b = bytes(raw);
    CFRelease(raw);
    b[offset] ^= 0x01;
    CFDataRef changed = cfData(b);
    CFStringRef out = CFGetBase64FromData(changed);
    CFRelease(changed);
    return out;
}

class RegistrationSealTest : public LeakCheckedTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so everything this fixture makes is
        // created and freed between the two.
        LeakCheckedTest::SetUp();
        m_key = zemvoServerKeyCreate();
        m_nonces = zemvoServerNoncesCreate();
        CFArrayRef keys = keyArray(m_key);
        ASSERT_EQ(zemvoCryptoSetServerKeys(keys), 1);
        CFRelease(keys);
        // Sealing has to work before any account is active, so the tests start by making sure that
        // no session is.
        ASSERT_EQ(getActiveSession(), nullptr);
    }
    void TearDown() override
    {
        // The free calls take the address of the member and are made whether or not the test
        // filled it, so a test that stops early is cleaned up the same way.
        zemvoRegistrationPayloadFree(&m_payload);
        zemvoServerHandshakeFree(&m_handshake);
        zemvoServerNoncesFree(&m_nonces);
        zemvoServerKeyFree(&m_key);
        clearServerKeys();
        LeakCheckedTest::TearDown();
    }

    ZemvoRegistrationPayload *seal(const std::string &json)
    {
        // The caller owns the result. Tests put one in m_payload for TearDown to free, and free a
        // second one themselves.
        Releaser r;
        return zemvoEncryptServerRegistration(r(cfString(json)));
    }

    // Opens at the server role; the JSON text it read, or "" on refusal.
    std::string open(CFStringRef payload, CFStringRef payloadId, int64_t now, int32_t *status)
    {
        // One handshake is kept, that of the latest open. A reply must be sealed before the next
        // call, which frees it, and a refused open leaves none.
        zemvoServerHandshakeFree(&m_handshake);
        CFDataRef json = nullptr;
        m_handshake = zemvoServerOpenRegistration(m_key, payload, payloadId, now, m_nonces, &json, status);
        // The bytes are copied by their length before the data is released, as CFData carries no
        // terminating zero.
        std::string text(json ? reinterpret_cast<const char *>(CFDataGetBytePtr(json)) : "",
                         json ? static_cast<std::size_t>(CFDataGetLength(json)) : 0);
        if (json)
            CFRelease(json);
        // A handshake comes back exactly when the status is 1, so callers can test either one.
        EXPECT_EQ(m_handshake != nullptr, *status == 1);
        return text;
    }

    ZemvoServerKey *m_key = nullptr;
    // Remembers the nonces of accepted payloads. It lives for the whole test, so that a second
    // open of the same payload can be recognised.
    ZemvoServerNonces *m_nonces = nullptr;
    ZemvoRegistrationPayload *m_payload = nullptr;
    ZemvoServerHandshake *m_handshake = nullptr;
};

TEST_F(RegistrationSealTest, payloadOpensAtTheServerAndItsReplyComesBack)
{
    const std::string json = "{\"op\":\"registerSalt\",\"user\":\"ab12\"}";
    m_payload = seal(json);
    ASSERT_NE(m_payload, nullptr);
    EXPECT_EQ(text(m_payload->requestJson), json);
    EXPECT_EQ(text(m_payload->payloadId).size(), 64u);
    EXPECT_EQ(text(m_payload->payload).find("registerSalt"), std::string::npos);

    int32_t status = 0;
    EXPECT_EQ(open(m_payload->payload, m_payload->payloadId, std::time(nullptr), &status), json);
    ASSERT_EQ(status, 1);

    Releaser r;
    // The reply is sealed with the handshake that open() left behind and read with the reply key
    // that stayed with the payload, so it needs no further key exchange.
    CFDataRef reply = r(zemvoServerSealReply(m_handshake, r(cfData(std::string("{\"status\":0,\"exists\":true}")))));
    EXPECT_EQ(text(r(zemvoDecryptServerRegistration(reply, m_payload->replyKey))), "{\"status\":0,\"exists\":true}");
}

TEST_F(RegistrationSealTest, serverRefusesPayloadsThatWereChangedReplayedOrMisnamed)
{
    m_payload = seal("{\"op\":\"registerCheck\"}");
    ASSERT_NE(m_payload, nullptr);
    // The same text sealed twice gives two payloads with identifiers of their own, so the
    // identifier of one can be tried on the other.
    ZemvoRegistrationPayload *other = seal("{\"op\":\"registerCheck\"}");
    ASSERT_NE(other, nullptr);
    Releaser r;
    const int64_t now = std::time(nullptr);
    // The offsets 200, 150 and 3 each fall in the part named by the row, so they depend on the
    // layout of the sealed payload. For the time window it is the server's clock that is moved, by
    // 1000, and not the payload.
    struct Case {
        const char *what;
        CFStringRef payload;
        CFStringRef payloadId;
        int64_t now;
        int32_t status;
    } cases[] = {
        {"cipher text changed", r(withFlippedByte(m_payload->payload, 200)), m_payload->payloadId, now, -19},
        {"client nonce changed under its identifier", r(withFlippedByte(m_payload->payload, 150)), m_payload->payloadId, now, -2},
        {"key id changed", r(withFlippedByte(m_payload->payload, 3)), m_payload->payloadId, now, -40},
        {"identifier of another payload", m_payload->payload, other->payloadId, now, -2},
        {"no identifier", m_payload->payload, nullptr, now, -2},
        {"not Base64", r(cfString("not*base64")), m_payload->payloadId, now, -2},
        {"outside the time window", m_payload->payload, m_payload->payloadId, now + 1000, -41},
    };
    for (const Case &c : cases) {
        int32_t status = 0;
        EXPECT_EQ(open(c.payload, c.payloadId, c.now, &status), "") << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    // The first open is accepted and uses up the nonce, so the identical second one is a replay.
    int32_t status = 0;
    open(other->payload, other->payloadId, now, &status);
    EXPECT_EQ(status, 1);
    open(other->payload, other->payloadId, now, &status);
    EXPECT_EQ(status, -42) << "replayed";
    // This has to come after the loop: several altered copies of this payload were refused there,
    // and its nonce must still be unused.
    open(m_payload->payload, m_payload->payloadId, now, &status);
    EXPECT_EQ(status, 1) << "refused copies burned the genuine payload's nonce";
    zemvoRegistrationPayloadFree(&other);
    EXPECT_EQ(other, nullptr);
}

TEST_F(RegistrationSealTest, replyOpensOnlyUnchangedAndOnlyForItsOwnPayload)
{
    m_payload = seal("{\"op\":\"register\"}");
    ZemvoRegistrationPayload *other = seal("{\"op\":\"register\"}");
    ASSERT_TRUE(m_payload && other);
    int32_t status = 0;
    open(m_payload->payload, m_payload->payloadId, std::time(nullptr), &status);
    ASSERT_EQ(status, 1);
    Releaser r;
    CFDataRef reply = r(zemvoServerSealReply(m_handshake, r(cfData(std::string("{\"status\":0}")))));
    ByteVector changed = bytes(reply);
    // One changed bit at the very end is enough to have the whole reply refused.
    changed.back() ^= 0x80;
    EXPECT_EQ(zemvoDecryptServerRegistration(r(cfData(changed)), m_payload->replyKey), nullptr) << "tampered";
    // Both payloads were sealed from the same text, so the reply key is what tells them apart.
    EXPECT_EQ(zemvoDecryptServerRegistration(reply, other->replyKey), nullptr) << "another payload's key";
    EXPECT_EQ(zemvoDecryptServerRegistration(reply, r(cfString("c2hvcnQ="))), nullptr) << "malformed key";
    EXPECT_EQ(zemvoDecryptServerRegistration(reply, nullptr), nullptr) << "no key";
    EXPECT_EQ(zemvoDecryptServerRegistration(nullptr, m_payload->replyKey), nullptr) << "no reply";
    // The genuine pair comes last, to show that the failed attempts before it spoiled neither the
    // reply nor the key.
    EXPECT_EQ(text(r(zemvoDecryptServerRegistration(reply, m_payload->replyKey))), "{\"status\":0}");
    zemvoRegistrationPayloadFree(&other);
}

TEST_F(RegistrationSealTest, nothingIsSealedWithoutServerKeyOrText)
{
    // The server key is still set here, so the empty text alone is the reason. Below the text is
    // fine and the key is gone.
    EXPECT_EQ(seal(""), nullptr);
    clearServerKeys();
    EXPECT_EQ(seal("{}"), nullptr);
}

class BareStatusTest : public LeakCheckedTest
{
};

TEST_F(BareStatusTest, decimalTextBecomesTheStatusAndAnythingElseIsUnknown)
{
    // A null text stands for a reply with nothing readable in it: empty, blank or not valid UTF-8.
    // Other text is kept, trimmed, even when it is no number: 99999999999 does not fit in 32 bits,
    // so it gives status -2 but is still returned as text.
    const struct {
        std::string reply;
        const char *text;
        int64_t status;
    } cases[] = {
        {"0", "0", 0},        {"9", "9", 9},       {"42", "42", 42},   {"-1", "-1", -1},
        {"7\n", "7", 7},      {" 3", "3", 3},      {"", nullptr, -2},  {"  ", nullptr, -2},
        {"ok", "ok", -2},     {"-", "-", -2},      {"1x", "1x", -2},   {"\xff\xfe", nullptr, -2},
        {"99999999999", "99999999999", -2},
    };
    for (const auto &c : cases) {
        Releaser r;
        // The empty row passes a null reply, not data of length zero.
        CFDataRef reply = c.reply.empty() ? nullptr : r(cfData(c.reply));
        CFStringRef text = r(stringFromResult(reply));
        // The local variable hides the helper of the same name, hence the qualified call. The
        // helper gives "" for null, so the next line has to check separately that null was
        // returned.
        EXPECT_EQ(coretest::text(text), c.text ? std::string(c.text) : std::string()) << c.reply;
        EXPECT_EQ(text == nullptr, c.text == nullptr) << c.reply;
        // The text may be null here, and a number must come back even then, with -2 as its value.
        CFNumberRef number = r(zemvoStatusFromString(text));
        ASSERT_NE(number, nullptr) << c.reply;
        EXPECT_EQ(intFromNumber(number), c.status) << c.reply;
    }
}

}
