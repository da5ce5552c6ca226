// ruzi_register against the scripted HTTPS server on loopback: what the
// request carries, and what each kind of answer gives the host's callback.
#include "ScriptedHttpsServer.h"
#include "ruzi_proxy/Registration.h"
#include "ruzi_proxy/api/RegistrationClient.h"
#include "ruzi_proxy/ruzi.h"
#include "urt/tls/TestRoots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;
using ruzi::test::ScriptEntry;
using ruzi::test::ScriptedHttpsServer;

namespace {

const std::string kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
const std::string kPrivate = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string kPublic = "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=";

std::string answer(const std::string &key)
{
    return R"({"result":{"id":")" + kId + R"(","key":")" + key
        + R"(","token":null,"account":{"account_type":"free","id":"a3bb189e-8bf9-3888-9912-ace4e6543002","license":"L"},)"
        + R"("config":{"client_id":"AQID","interface":{"addresses":{"v4":"172.16.0.2","v6":"fd01::2"}},)"
        + R"("peers":[{"public_key":"ZWRnZQ==","endpoint":{"v4":"192.0.2.1:2408","v6":"[2001:db8::1]:2408"}}]}}})";
}

std::string http(const std::string &status, const std::string &body, const std::string &type = "application/json")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

struct Outcome {
    bool success = false;
    std::string text;
};

class Callback {
public:
    static void record(bool success, const char *text, void *user)
    {
        auto *self = static_cast<Callback *>(user);
        std::lock_guard g(self->m_lock);
        self->m_outcome = Outcome{success, text ? text : ""};
        self->m_done.notify_all();
    }
    void reset()
    {
        std::lock_guard g(m_lock);
        m_outcome.reset();
    }
    std::optional<Outcome> wait(std::chrono::seconds limit = 20s)
    {
        std::unique_lock g(m_lock);
        m_done.wait_for(g, limit, [&] { return m_outcome.has_value(); });
        return m_outcome;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    std::optional<Outcome> m_outcome;
};

class Registration : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(urt::tls::testonly::addTrustedRootForTests(testsupport::TestPki::instance().rootPem));
    }
    void TearDown() override
    {
        ruzi_proxy::setRegistrationClient({});
        urt::tls::testonly::clearTrustedRootsForTests();
    }
    // Registers against the scripted server on 127.0.0.1:port with short
    // time-outs (first try 300 ms, retry 600 ms).
    std::optional<Outcome> registerAt(unsigned port, const std::string &id = kId,
                                      const std::string &token = "A3BB189E-8BF9-3888-9912-ACE4E6543002")
    {
        ruzi_proxy::api::RegistrationSettings settings;
        settings.host = "localhost";
        settings.address = urt::net::SocketAddress(*urt::net::IpAddress::parse("127.0.0.1"), static_cast<uint16_t>(port));
        settings.timeout = 300ms;
        ruzi_proxy::setRegistrationClient([settings](ruzi_proxy::RegistrationRequest request) {
            return ruzi_proxy::api::register_device(std::move(request), settings);
        });
        std::string pair = R"({"priv_key":")" + kPrivate + R"(","pub_key":")" + kPublic + R"("})";
        if (!ruzi_register(id.c_str(), pair.c_str(), token.c_str(), &Callback::record, &m_callback))
            return std::nullopt;
        return m_callback.wait();
    }
    Callback m_callback;
};

TEST_F(Registration, requestCarriesTheKeyTokenAndVersion)
{
    unsigned port = 20443 + ::getpid() % 1000;
    ScriptedHttpsServer server({{http("200 OK", answer(kPublic))}}, {"127.0.0.1"}, port);
    std::optional<Outcome> outcome = registerAt(port);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->success) << outcome->text;
    EXPECT_NE(outcome->text.find(R"("secret_key":")" + kPrivate + "\""), std::string::npos) << outcome->text;
    EXPECT_NE(outcome->text.find(R"("routing_id":[1,2,3])"), std::string::npos) << outcome->text;

    std::string request = server.request(0);
    std::string body = R"({"type":"vaveza","key":")" + kPublic + R"("})";
    EXPECT_EQ(request.rfind("PUT /v0/reg/" + kId + " HTTP/1.1\r\n", 0), 0u) << request;
    for (const std::string &line : {std::string("host: localhost"), std::string("user-agent: RUZI Proxy"),
                                    std::string("cf-client-version: z-0.1.0"),
                                    std::string("authorization: Bearer a3bb189e-8bf9-3888-9912-ace4e6543002"),
                                    std::string("content-type: application/json"),
                                    "content-length: " + std::to_string(body.size())}) {
        std::string lower = request;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string wanted = line;
        for (char &c : wanted)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find("\r\n" + wanted + "\r\n"), std::string::npos) << line << "\n" << request;
    }
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

TEST_F(Registration, answersBecomeTheHostsFailureTexts)
{
    struct Case {
        const char *name;
        std::vector<ScriptEntry> script;
        std::string text;
    };
    const ScriptEntry silent{"", 16384, "hold", "silent"};
    const std::vector<Case> cases = {
        {"401 with an error list",
         {{http("401 Unauthorized", R"({"errors":[{"code":10001,"message":"bad token"},{"code":2}]})")}},
         R"(HttpError(401, Some(RuziApiErrorMessage { code: 10001, message: Some("bad token") })))"},
        {"500 with an HTML page", {{http("500 Internal Server Error", "<html>oops</html>", "text/html")}},
         "HttpError(500, None)"},
        {"another key echoed", {{http("200 OK", answer("ZWRnZQ=="))}}, "InvalidResponse"},
        {"no answer to either try", {silent, silent}, "TimedOut"},
    };
    unsigned port = 21443 + ::getpid() % 1000;
    for (const Case &c : cases) {
        ScriptedHttpsServer server(c.script, {"127.0.0.1"}, port);
        m_callback.reset();
        std::optional<Outcome> outcome = registerAt(port);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_FALSE(outcome->success) << c.name;
        EXPECT_EQ(outcome->text, c.text) << c.name;
        ++port;
    }
}

TEST_F(Registration, retryAfterTheFirstTimeOutIsUsed)
{
    unsigned port = 22443 + ::getpid() % 1000;
    ScriptedHttpsServer server({{"", 16384, "hold", "silent"}, {http("200 OK", answer(kPublic))}}, {"127.0.0.1"},
                               port);
    std::optional<Outcome> outcome = registerAt(port);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->success) << outcome->text;
}

TEST_F(Registration, registrationIdMustBeAUuid)
{
    unsigned port = 23443 + ::getpid() % 1000;
    ScriptedHttpsServer server({{http("200 OK", answer(kPublic))}}, {"127.0.0.1"}, port);
    for (const std::string &id : {std::string("../admin"), kId + "/x", kId + "?x=1"}) {
        m_callback.reset();
        std::optional<Outcome> outcome = registerAt(port, id);
        ASSERT_TRUE(outcome) << id;
        EXPECT_FALSE(outcome->success) << id;
        EXPECT_EQ(outcome->text, "The registration id is not a UUID") << id;
    }
}

}  // namespace
