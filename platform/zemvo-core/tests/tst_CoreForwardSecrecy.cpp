// Forward secrecy of the login: someone who recorded a login with a typed
// password and later learns the server's static private key can open the
// handshake and its reply, but not the password token, which travels only
// under keys that also need an ephemeral key of each side.
#include "CoreAccountFixture.h"
#include "Envelope.h"
#include "PasswordToken.h"

#include <zemvocore/ZemvoCoreAccount.h>
#include <zemvocore/ZemvoServerRole.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <ctime>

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

class ForwardSecrecyTest : public LeakCheckedTest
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
    }
    void TearDown() override
    {
        zemvoServerKeyFree(&m_key);
        CFArrayRef none = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
        zemvoCryptoSetServerKeys(none);
        CFRelease(none);
        m_account.reset();
        LeakCheckedTest::TearDown();
    }

    std::unique_ptr<TestAccount> m_account;
    ZemvoServerKey *m_key = nullptr;
};

TEST_F(ForwardSecrecyTest, RecordedLoginDoesNotOpenWithTheLeakedStaticKey)
{
    Releaser r;
    int32_t status = 0;
    ZemvoSessionRef session = openWithPassword(*m_account, "pw", &status);
    ASSERT_EQ(status, 1);
    ZemvoServerNonces *nonces = zemvoServerNoncesCreate();

    // The login as it goes over the wire, answered by the real server.
    ByteVector login = fromBase64Text(r(activeSessionLoginString(session, &status, nullptr, 0, 0, nullptr, nullptr,
                                                                 nullptr, nullptr)));
    ASSERT_EQ(status, 1);
    CFDataRef requestJson = nullptr;
    ZemvoServerHandshake *hs = zemvoServerOpenHandshake(m_key, r(cfData(login)), std::time(nullptr), nonces,
                                                        &requestJson, &status);
    ASSERT_EQ(status, 1);
    r(requestJson);
    ZemvoServerSession *server = nullptr;
    CFStringRef replyText = r(zemvoServerLoginReply(hs, ZEMVO_LOGIN_PASSWORD_PENDING, nullptr, &server));
    ASSERT_NE(server, nullptr);
    ByteVector reply = fromBase64Text(replyText);
    int32_t api = 0;
    std::string replyAscii = text(replyText);
    EXPECT_EQ(zemvoLoginProcessResult(session, r(cfData(replyAscii)), &api), nullptr);
    EXPECT_EQ(api, ZEMVO_LOGIN_PASSWORD_PENDING);
    ByteVector passwordStep = fromBase64Text(r(activeSessionLoginPasswordString(session, &status)));
    ASSERT_EQ(status, 1);
    CFDataRef stepJson = r(zemvoServerSessionOpen(server, r(cfData(passwordStep))));
    ASSERT_NE(stepJson, nullptr) << "the server that holds its ephemeral key opens the step";

    rapidjson::Document request;
    ByteVector requestBytes = bytes(requestJson);
    request.Parse(reinterpret_cast<const char *>(requestBytes.data()), requestBytes.size());
    ASSERT_TRUE(request.IsObject());
    zcore::Bytes token = zcore::passwordToken(zcore::bytesOf(std::string_view("pw")),
                                              zcore::fromHex(request["user"].GetString()));
    std::string tokenHex = zcore::toHex(token);
    ASSERT_EQ(tokenHex.size(), 64u);
    EXPECT_TRUE(contains(zb(bytes(stepJson)), tokenHex)) << "the step carries the token";

    // Later the static key leaks. With it: the handshake and its reply open,
    // and neither holds the token.
    CFDataRef leakedDer = r(zemvoServerKeyPrivate(m_key));
    zcore::OwnedBuffer der(zcore::newBuffer(zb(bytes(leakedDer))));
    zcore::OwnedEcKey leaked(zcore::engine().ec_key_import(der.get(), true));
    ASSERT_TRUE(leaked);
    zcore::NonceCache fresh;
    zcore::HandshakeState state;
    zcore::Bytes openedLogin, openedReply;
    ASSERT_EQ(zcore::openHandshake(leaked.get(), zb(login), std::time(nullptr), fresh, state, openedLogin),
              zcore::HandshakeError::None);
    ASSERT_TRUE(zcore::openHandshakeReply(state, zb(reply), openedReply));
    for (const zcore::Bytes *opened : {&openedLogin, &openedReply}) {
        EXPECT_FALSE(contains(*opened, tokenHex));
        EXPECT_FALSE(contains(*opened, "\"pw\""));
    }
    EXPECT_FALSE(contains(zb(passwordStep), tokenHex));

    // The step's keys need ECDH of two ephemeral keys; every key the static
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
        EXPECT_FALSE(zcore::openSession(channel, zb(passwordStep), plain));
    }

    zemvoServerSessionFree(&server);
    zemvoServerHandshakeFree(&hs);
    zemvoServerNoncesFree(&nonces);
    logoutActiveSession(session);
}

}  // namespace
