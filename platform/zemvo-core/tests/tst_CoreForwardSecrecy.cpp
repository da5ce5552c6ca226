// Forward secrecy of the sign-in: someone who recorded a sign-in and later
// learns the server's static private key can open every handshake and its
// reply, but none of the secrets: not a password token, single sign-on
// token, two-factor code, push registration id, migration seed or refresh
// hash, nor the receipt. Those travel only under keys that also need an
// ephemeral key of each side.
#include "CoreAccountFixture.h"
#include "CoreTestSupport.h"
#include "Envelope.h"
#include "PasswordToken.h"

#include <zemvocore/ZemvoCoreAccount.h>
#include <zemvocore/ZemvoCoreSignIn.h>
#include <zemvocore/ZemvoServerRole.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace coretest;

namespace {

zcore::Bytes zb(const ByteVector &v)
{
    return zcore::Bytes(v.begin(), v.end());
}

bool contains(const zcore::Bytes &haystack, const std::string &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

ByteVector fromBase64Text(CFStringRef text)
{
    zcore::Bytes out;
    EXPECT_TRUE(zcore::fromBase64(coretest::text(text), out));
    return ByteVector(out.begin(), out.end());
}

CFStringRef optionalText(Releaser &r, const char *value)
{
    return value ? r(CFStringCreateWithCString(nullptr, value, kCFStringEncodingUTF8)) : nullptr;
}

// The receipt a server answers a sign-in with: every value in it is secret.
const char kReceipt[] = "{\"serverTime\":1800000123,\"sessionValueC\":\"push-token-7f3a\","
                        "\"verifyInfo\":\"dmVyaWZ5LWluZm8tc2VjcmV0\",\"ssoValue\":\"sso-value-91c2\","
                        "\"ssoBlobA\":\"sso-blob-a-55\",\"ssoBlobB\":\"sso-blob-b-66\","
                        "\"s3ValueA\":\"s3-access-key-17\",\"s3ValueB\":\"s3-secret-key-18\"}";
const std::vector<std::string> kReceiptSecrets = {"push-token-7f3a", "dmVyaWZ5LWluZm8tc2VjcmV0", "sso-value-91c2",
                                                  "sso-blob-a-55",   "sso-blob-b-66",            "s3-access-key-17",
                                                  "s3-secret-key-18"};

enum class Kind { Password, Cached, SingleSignOn, Migration };

struct SignInCase {
    const char *name;
    Kind kind;
};

void PrintTo(const SignInCase &c, std::ostream *out)
{
    *out << c.name;
}

class ForwardSecrecyTest : public LeakCheckedTest, public ::testing::WithParamInterface<SignInCase>
{
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        m_account = std::make_unique<TestAccount>(makeAccount("ann", "uid-7:host", "pw"));
        m_key = zemvoServerKeyCreate();
        CFStringRef pub = zemvoServerKeyPublic(m_key);
        CFArrayRef keys = CFArrayCreate(nullptr, reinterpret_cast<const void **>(&pub), 1, &kCFTypeArrayCallBacks);
        ASSERT_EQ(zemvoCryptoSetServerKeys(keys), 1);
        CFRelease(keys);
        CFRelease(pub);
        m_nonces = zemvoServerNoncesCreate();
    }
    void TearDown() override
    {
        zemvoServerSessionFree(&m_server);
        zemvoServerNoncesFree(&m_nonces);
        zemvoServerKeyFree(&m_key);
        CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
        zemvoCryptoSetServerKeys(none);
        CFRelease(none);
        m_account.reset();
        LeakCheckedTest::TearDown();
    }

    // The first request as the server sees it; the handshake is checked
    // for secrets with a node key that is not the device's (so a handshake
    // without secrets reads as unproven, one with them as malformed).
    ZemvoServerHandshake *serverOpens(Releaser &r, const ByteVector &envelope, zcore::Bytes &json)
    {
        CFDataRef requestJson = nullptr;
        int32_t status = 0;
        ZemvoServerHandshake *hs = zemvoServerOpenHandshake(m_key, r(cfData(envelope)), std::time(nullptr), m_nonces,
                                                            &requestJson, &status);
        EXPECT_EQ(status, 1);
        json = zb(bytes(r(requestJson)));
        return hs;
    }

    std::unique_ptr<TestAccount> m_account;
    ZemvoServerKey *m_key = nullptr;
    ZemvoServerNonces *m_nonces = nullptr;
    ZemvoServerSession *m_server = nullptr;
    // What went over the wire: handshakes and their replies, then session envelopes.
    std::vector<ByteVector> m_handshakes, m_replies, m_sessionEnvelopes;
    // What the server opened of the steps.
    zcore::Bytes m_serverSawStep;
};

TEST_P(ForwardSecrecyTest, RecordingRevealsNoSecretToTheLeakedStaticKey)
{
    const Kind kind = GetParam().kind;
    Releaser r;
    int32_t status = 0;
    // A single sign-on sign-in opens from the cached keys: no password typed.
    const bool typed = kind == Kind::Password || kind == Kind::Migration;
    ZemvoSessionRef session = typed ? openWithPassword(*m_account, "pw", &status) : openWithStorageKeys(*m_account, &status);
    ASSERT_EQ(status, 1);
    std::vector<std::string> secrets;

    // The first request: a handshake to the server's static key.
    ByteVector first;
    if (kind == Kind::Migration) {
        const std::string seed = "legacy-seed-4d21", refresh = "new-refresh-key-bytes";
        first = fromBase64Text(r(activeSessionGet117MigrationString(session, r(cfData(seed)), r(cfData(refresh)),
                                                                    &status)));
        secrets.push_back(zcore::toBase64(zcore::bytesOf(std::string_view(seed))));
        secrets.push_back(zcore::toBase64(zcore::sha256(zcore::bytesOf(std::string_view(refresh)))));
    } else {
        const bool sso = kind == Kind::SingleSignOn;
        first = fromBase64Text(r(activeSessionLoginString(
            session, &status, optionalText(r, "gcm-id-3b8e"), 0, 0, optionalText(r, sso ? "2fa-604112" : nullptr),
            optionalText(r, sso ? "sso-access-aa11" : nullptr), optionalText(r, sso ? "sso-refresh-bb22" : nullptr),
            optionalText(r, sso ? "sso-id-cc33" : nullptr))));
        secrets.push_back("gcm-id-3b8e");
        if (sso)
            secrets.insert(secrets.end(), {"2fa-604112", "sso-access-aa11", "sso-refresh-bb22", "sso-id-cc33"});
    }
    ASSERT_EQ(status, 1);
    m_handshakes.push_back(first);
    zcore::Bytes requestJson;
    ZemvoServerHandshake *hs = serverOpens(r, first, requestJson);
    ASSERT_NE(hs, nullptr);
    const ByteVector otherNode(134, 0x04);
    CFDataRef requestData = r(cfData(ByteVector(requestJson.begin(), requestJson.end())));
    // A handshake carrying a secret would be refused as malformed (-2).
    if (kind == Kind::Migration)
        EXPECT_EQ(zemvoServerVerifyMigration(hs, requestData, r(cfData(otherNode))), ZEMVO_SERVER_BAD_DEVICE);
    else
        EXPECT_EQ(zemvoServerVerifyLogin(hs, requestData, r(cfData(otherNode)), 0), ZEMVO_SERVER_BAD_DEVICE);

    // Its reply opens the session; the step follows under the session keys.
    CFStringRef replyText = r(zemvoServerLoginReply(hs, ZEMVO_LOGIN_STEP_PENDING, &m_server));
    ASSERT_NE(m_server, nullptr);
    m_replies.push_back(fromBase64Text(replyText));
    int32_t api = 0;
    EXPECT_EQ(zemvoLoginProcessResult(session, r(cfData(text(replyText))), &api), nullptr);
    EXPECT_EQ(api, ZEMVO_LOGIN_STEP_PENDING);
    ByteVector step = fromBase64Text(r(activeSessionLoginStepString(session, &status)));
    ASSERT_EQ(status, 1);
    m_sessionEnvelopes.push_back(step);
    CFDataRef stepJson = r(zemvoServerSessionOpen(m_server, r(cfData(step))));
    ASSERT_NE(stepJson, nullptr) << "the server that holds its ephemeral key opens the step";
    m_serverSawStep = zb(bytes(stepJson));
    rapidjson::Document request;
    request.Parse(reinterpret_cast<const char *>(requestJson.data()), requestJson.size());
    ASSERT_TRUE(request.IsObject());
    if (kind == Kind::Password) {
        const zcore::Bytes token = zcore::passwordToken(zcore::bytesOf(std::string_view("pw")),
                                                        zcore::fromHex(request["user"].GetString()));
        secrets.push_back(zcore::toHex(token));
        ASSERT_EQ(secrets.back().size(), 64u);
        CFDataRef verifier = r(zemvoServerPasswordVerifier(r(cfData(ByteVector(token.begin(), token.end())))));
        EXPECT_EQ(zemvoServerVerifyLoginStep(stepJson, verifier), 1);
    } else if (kind != Kind::Migration) {
        EXPECT_EQ(zemvoServerVerifyLoginStep(stepJson, nullptr), 1);
    }
    for (const std::string &secret : secrets)
        EXPECT_TRUE(contains(m_serverSawStep, secret)) << "the step carries " << secret;

    // The receipt answers the step, under the session keys.
    if (kind != Kind::Migration) {
        CFStringRef resultText = r(zemvoServerLoginResult(m_server, 0, optionalText(r, kReceipt)));
        m_sessionEnvelopes.push_back(fromBase64Text(resultText));
        ZemvoLoginReceipt *receipt = zemvoLoginProcessResult(session, r(cfData(text(resultText))), &api);
        ASSERT_NE(receipt, nullptr);
        EXPECT_EQ(api, 0);
        EXPECT_EQ(text(receipt->sessionValueC), "push-token-7f3a");
        freeZemvoLoginReceipt(&receipt);
        secrets.insert(secrets.end(), kReceiptSecrets.begin(), kReceiptSecrets.end());
    }
    zemvoServerHandshakeFree(&hs);

    // Later the static key leaks. With it every handshake and reply opens,
    // and none holds a secret; nor does any session envelope as sent.
    CFDataRef leakedDer = r(zemvoServerKeyPrivate(m_key));
    zcore::OwnedBuffer der(zcore::newBuffer(zb(bytes(leakedDer))));
    zcore::OwnedEcKey leaked(zcore::engine().ec_key_import(der.get(), true));
    ASSERT_TRUE(leaked);
    zcore::NonceCache fresh;
    zcore::HandshakeState state;
    zcore::Bytes openedRequest, openedReply;
    ASSERT_EQ(zcore::openHandshake(leaked.get(), zb(m_handshakes[0]), std::time(nullptr), fresh, state, openedRequest),
              zcore::HandshakeError::None);
    ASSERT_TRUE(zcore::openHandshakeReply(state, zb(m_replies[0]), openedReply));
    std::vector<zcore::Bytes> recorded{openedRequest, openedReply};
    for (const ByteVector &envelope : m_sessionEnvelopes)
        recorded.push_back(zb(envelope));
    for (const zcore::Bytes &opened : recorded) {
        for (const std::string &secret : secrets)
            EXPECT_FALSE(contains(opened, secret)) << secret << " is readable with the leaked key";
        EXPECT_FALSE(contains(opened, "receipt"));
    }

    // The session keys need ECDH of two ephemeral keys; every key the static
    // key gives (alone, or with the server's ephemeral public key) fails.
    rapidjson::Document answer;
    answer.Parse(reinterpret_cast<const char *>(openedReply.data()), openedReply.size());
    ASSERT_TRUE(answer.IsObject());
    zcore::Bytes sid, snonce, sepk;
    ASSERT_TRUE(zcore::fromBase64(answer["sid"].GetString(), sid));
    ASSERT_TRUE(zcore::fromBase64(answer["snonce"].GetString(), snonce));
    ASSERT_TRUE(zcore::fromBase64(answer["sepk"].GetString(), sepk));
    zcore::OwnedBuffer sepkBuffer(zcore::newBuffer(sepk));
    zcore::OwnedEcKey serverEphemeral(zcore::engine().ec_key_import(sepkBuffer.get(), false));
    zcore::OwnedBuffer staticWithEphemeral(zcore::engine().gen_shared_secret(leaked.get(), serverEphemeral.get()));
    for (const zcore::Bytes &guess : {state.sharedStatic, zcore::bytesOf(staticWithEphemeral.get())}) {
        zcore::SessionChannel channel;
        ASSERT_TRUE(zcore::deriveSessionKeys(state.sharedStatic, guess, state.clientNonce, snonce, sid, channel.keys));
        channel.ownDirection = zcore::kServerToClient;
        zcore::Bytes plain;
        EXPECT_FALSE(zcore::openSession(channel, zb(m_sessionEnvelopes[0]), plain));
    }
    logoutActiveSession(session);
}

INSTANTIATE_TEST_SUITE_P(SignIns, ForwardSecrecyTest,
                         ::testing::Values(SignInCase{"password", Kind::Password}, SignInCase{"cached", Kind::Cached},
                                           SignInCase{"singleSignOn", Kind::SingleSignOn},
                                           SignInCase{"migration", Kind::Migration}),
                         [](const ::testing::TestParamInfo<SignInCase> &info) { return info.param.name; });

// The server refuses a handshake that carries a secret, and the client
// reads no receipt or success from a handshake reply.
TEST_F(ForwardSecrecyTest, SecretsInTheHandshakeAreRefused)
{
    Releaser r;
    int32_t status = 0;
    ZemvoSessionRef session = openWithStorageKeys(*m_account, &status);
    ASSERT_EQ(status, 1);
    ByteVector first = fromBase64Text(r(activeSessionLoginString(session, &status, nullptr, 0, 0, nullptr, nullptr,
                                                                 nullptr, nullptr)));
    zcore::Bytes requestJson;
    ZemvoServerHandshake *hs = serverOpens(r, first, requestJson);
    ASSERT_NE(hs, nullptr);
    const ByteVector otherNode(134, 0x04);
    for (const char *member : {"\"pw\":\"00\"", "\"gcmID\":\"g\"", "\"code\":\"1\"", "\"sso\":{}"}) {
        std::string json(requestJson.begin(), requestJson.end());
        json.insert(1, std::string(member) + ",");
        EXPECT_EQ(zemvoServerVerifyLogin(hs, r(cfData(json)), r(cfData(otherNode)), 0), ZEMVO_SERVER_MALFORMED)
            << member;
    }
    // A handshake reply claiming success with a receipt: nothing is read.
    const std::string sealedSuccess = "{\"status\":0,\"receipt\":" + std::string(kReceipt) + "}";
    zcore::HandshakeState serverState;
    zcore::NonceCache nonces;
    CFDataRef leakedDer = r(zemvoServerKeyPrivate(m_key));
    zcore::OwnedBuffer der(zcore::newBuffer(zb(bytes(leakedDer))));
    zcore::OwnedEcKey key(zcore::engine().ec_key_import(der.get(), true));
    zcore::Bytes opened;
    ASSERT_EQ(zcore::openHandshake(key.get(), zb(first), std::time(nullptr), nonces, serverState, opened),
              zcore::HandshakeError::None);
    const std::string reply = zcore::toBase64(
        zcore::sealHandshakeReply(serverState, zcore::bytesOf(std::string_view(sealedSuccess))));
    int32_t api = 0;
    EXPECT_EQ(zemvoLoginProcessResult(session, r(cfData(reply)), &api), nullptr);
    EXPECT_EQ(api, ZEMVO_STATUS_VALIDATION);
    zemvoServerHandshakeFree(&hs);
    logoutActiveSession(session);
}

}  // namespace
