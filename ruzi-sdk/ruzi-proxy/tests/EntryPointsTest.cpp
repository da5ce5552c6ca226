// The C entry points as the host calls them: key pairs (checked with
// `wg pubkey`), registration start-up, the log file, proxy start and stop,
// and status delivery.
#include "TestSupport.h"

#include "log/Log.h"
#include "ruzi_proxy/ProxyHandle.h"
#include "ruzi_proxy/ProxyTask.h"
#include "ruzi_proxy/api/RuziConfig.h"
#include "ruzi_proxy/ruzi.h"
#include "ruzi_proxy/Registration.h"
#include "ruzi_proxy/api/RegistrationClient.h"
#include "urt/json/KeyPair.h"
#include "wireguard/StaticSecret.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace ruzi_proxy;
using urt::test::runCommand;

namespace {

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Whether a thread of this process carries the name.
bool threadAlive(const std::string &name)
{
    DIR *dir = opendir("/proc/self/task");
    bool found = false;
    while (dirent *e = dir ? readdir(dir) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            found = true;
    }
    if (dir)
        closedir(dir);
    return found;
}

struct StatusLog {
    struct Entry {
        int32_t code;
        std::optional<std::string> text;
        std::string thread;
        bool proxyThreadAlive;
    };
    std::mutex lock;
    std::vector<Entry> entries;

    static int32_t callback(int32_t code, const char *text, void *self)
    {
        auto *log = static_cast<StatusLog *>(self);
        std::lock_guard<std::mutex> g(log->lock);
        log->entries.push_back({code, text ? std::optional<std::string>(text) : std::nullopt, threadName(),
                                threadAlive("RUZI PROXY")});
        return 0;
    }
};

std::string validConfig(const std::string &secretKey, const std::string &edgeKey)
{
    api::RuziConfig c;
    c.secret_config.registration_id = api::RegistrationId::plain(*urt::json::Uuid::parse("a0b1c2d3-e4f5-4607-8899-aabbccddeeff"));
    c.secret_config.api_token = *urt::json::Uuid::parse("11111111-2222-4333-8444-555555555555");
    c.secret_config.secret_key = secretKey;
    c.secret_config.public_key = wireguard::StaticSecret::parse(secretKey)->publicKey().toBase64();
    c.client_config.own_public_key = c.secret_config.public_key;
    c.client_config.registration_id = c.secret_config.registration_id;
    c.client_config.interface.v4 = *urt::json::Ipv4Address::parse("172.16.0.2");
    c.client_config.interface.v6 = *urt::json::Ipv6Address::parse("fd00::2");
    c.client_config.endpoint.v4 = *urt::json::Ipv4Address::parse("192.0.2.10");
    c.client_config.endpoint.v6 = *urt::json::Ipv6Address::parse("2001:db8::10");
    c.client_config.public_key = edgeKey;
    c.client_config.routing_id = {1, 2, 3};
    std::string out;
    writeRuziConfig(c, out);
    return out;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(KeyPair, agreesWithWgPubkey)
{
    for (int i = 0; i < 3; ++i) {
        char *text = ruzi_generate_key_pair();
        ASSERT_NE(text, nullptr);
        std::string json(text);
        std::free(text);
        auto pair = urt::json::readKeyPair(json);
        ASSERT_TRUE(pair.ok()) << json;
        EXPECT_EQ(json.rfind("{\"priv_key\":\"", 0), 0u) << json;
        for (const std::string &key : {pair.value().priv_key, pair.value().pub_key}) {
            EXPECT_EQ(key.size(), 44u);
            EXPECT_EQ(key.back(), '=');
        }
        auto [pub, status] = runCommand("echo '" + pair.value().priv_key + "' | wg pubkey");
        ASSERT_EQ(status, 0) << pub;
        EXPECT_EQ(pub, pair.value().pub_key + "\n");
    }
}

TEST(ProxyStart, refusesBadConfigurationsWithoutAThread)
{
    const std::string secret = wireguard::StaticSecret::generate().toBase64();
    const std::string edge = wireguard::StaticSecret::generate().publicKey().toBase64();
    const std::string good = validConfig(secret, edge);
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string c = good;
        c.replace(c.find(from), from.size(), to);
        return c;
    };
    struct Case {
        const char *name;
        std::optional<std::string> config;
        const char *user = "proxy-user";
        const char *password = "proxy-password";
    };
    const std::string tooLong(256, 'u');
    const std::vector<Case> cases = {
        {"no text", std::nullopt},
        {"an empty object", "{}"},
        {"a secret key of 40 characters", replaced(secret, secret.substr(0, 40))},
        {"an edge key that is not a key", replaced(edge, std::string(44, '!'))},
        {"an edge key giving no shared secret", replaced(edge, std::string(43, 'A') + "=")},
        {"trailing characters", good + "x"},
        // The local proxy is never left open to every local user.
        {"no proxy user", good, nullptr},
        {"no proxy password", good, "proxy-user", nullptr},
        {"an empty proxy user", good, ""},
        {"an empty proxy password", good, "proxy-user", ""},
        {"a proxy user longer than SOCKS5 carries", good, tooLong.c_str()},
        {"a proxy password that is not UTF-8", good, "proxy-user", "\xff\xfe"},
    };
    StatusLog statuses;
    for (const Case &c : cases) {
        ProxyHandle *h = ruzi_proxy_start(c.config ? c.config->c_str() : nullptr, 1080, 65536, c.user, c.password,
                                          &StatusLog::callback, &statuses);
        EXPECT_EQ(h, nullptr) << c.name;
        ruzi_proxy_stop(h);
    }
    EXPECT_TRUE(statuses.entries.empty()) << "a refused start reports nothing";
    EXPECT_FALSE(threadAlive("RUZI PROXY"));
}

TEST(ProxyStart, stopReportsStatus3OnceAfterTheThreadEnded)
{
    const std::string config = validConfig(wireguard::StaticSecret::generate().toBase64(),
                                           wireguard::StaticSecret::generate().publicKey().toBase64());
    StatusLog statuses;
    ProxyHandle *h = ruzi_proxy_start(config.c_str(), 1080, 65536, "proxy-user", "proxy-password",
                                      &StatusLog::callback, &statuses);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 500 && !threadAlive("RUZI PROXY"); ++i)  // the thread names itself as it starts
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(threadAlive("RUZI PROXY"));
    EXPECT_LE(h->context->tunnel->index(), 0xFFFFFFu);
    EXPECT_EQ(h->context->routingId, (std::array<uint8_t, 3>{1, 2, 3}));
    ruzi_proxy_stop(h);
    // Before it the run loop may have reported its first attempt (0): the
    // edge of this configuration never answers.
    ASSERT_FALSE(statuses.entries.empty());
    for (std::size_t i = 0; i + 1 < statuses.entries.size(); ++i)
        EXPECT_EQ(statuses.entries[i].code, 0);
    const auto &last = statuses.entries.back();
    EXPECT_EQ(last.code, 3);
    EXPECT_FALSE(last.text.has_value());
    EXPECT_EQ(last.thread, threadName()) << "status 3 comes on the stopping thread";
    EXPECT_FALSE(last.proxyThreadAlive) << "status 3 comes after the proxy thread ended";
}

TEST(ProxyStop, aThreadThatEndedInErrorReportsItThenStatus3)
{
    struct Case {
        const char *name;
        urt::Result<void> threadResult;
        std::vector<std::pair<int32_t, bool>> expected;  // code, has text
    };
    std::vector<Case> cases;
    cases.push_back({"clean end", urt::Result<void>(), {{3, false}}});
    cases.push_back({"ended in error", urt::Result<void>(urt::IoError::os(10054)), {{2, true}, {3, false}}});
    for (const Case &c : cases) {
        StatusLog statuses;
        reportStopped(ProxyStatusCallback(&StatusLog::callback, &statuses), c.threadResult);
        ASSERT_EQ(statuses.entries.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(statuses.entries[i].code, c.expected[i].first) << c.name;
            EXPECT_EQ(statuses.entries[i].text.has_value(), c.expected[i].second) << c.name;
        }
    }
    ruzi_proxy_stop(nullptr);  // nothing to stop, nothing reported
}

TEST(StatusDelivery, errorsArriveAsCode2WithTheirText)
{
    StatusLog statuses;
    ProxyStatusCallback callback(&StatusLog::callback, &statuses);
    callback.report(ProxyStatus::of(StatusCode::Connected));
    callback.report(ProxyStatus::failure(urt::IoError::withMessage(urt::IoError::Kind::Other, "edge gone")));
    callback.report(ProxyStatus::failure(urt::IoError::withMessage(urt::IoError::Kind::Other, std::string("cut\0off", 7))));
    ASSERT_EQ(statuses.entries.size(), 3u);
    EXPECT_EQ(statuses.entries[0].code, 1);
    EXPECT_FALSE(statuses.entries[0].text);
    EXPECT_EQ(statuses.entries[1].code, 2);
    ASSERT_TRUE(statuses.entries[1].text);
    EXPECT_NE(statuses.entries[1].text->find("edge gone"), std::string::npos);
    ASSERT_TRUE(statuses.entries[2].text);
    EXPECT_EQ(statuses.entries[2].text->find("off"), std::string::npos) << "a NUL ends the text";
    ProxyStatusCallback(nullptr, nullptr).report(ProxyStatus::of(StatusCode::Connecting));  // dropped
}

TEST(LocalIndex, fromTheWallClock)
{
    EXPECT_EQ(localIndexAt(0, 0), 0u);
    EXPECT_EQ(localIndexAt(1, 0), (1000000000ull % (1ull << 32)) & 0xFFFFFF);
    EXPECT_EQ(localIndexAt(0, 0xFFFFFF + 1), 0u);
    for (uint64_t s : {1700000000ull, 1800000123ull}) {
        uint32_t a = localIndexAt(s, 123456789), b = localIndexAt(s + 1, 123456789);
        EXPECT_LE(a, 0xFFFFFFu);
        EXPECT_EQ((b - a) & 0xFFFFFF, 10144256u) << "one second apart";
    }
}

TEST(InitLog, pathsLevelsAndASecondCall)
{
    char dir[] = "/tmp/ruzi-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string first = std::string(dir) + "/first.log", second = std::string(dir) + "/second.log";

    EXPECT_FALSE(ruzi_init_log(nullptr, 1));
    EXPECT_FALSE(ruzi_init_log(first.c_str(), 5));
    EXPECT_FALSE(ruzi_init_log(first.c_str(), -1));
    EXPECT_FALSE(ruzi_init_log("\xff\xfe.log", 1));
    struct stat st;
    EXPECT_NE(stat(first.c_str(), &st), 0) << "a refused call creates nothing";

    ASSERT_TRUE(ruzi_init_log(first.c_str(), 1));
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log file is private";
    urt::log::write(urt::log::Level::Info, "ruzi_proxy", "line one");
    urt::log::write(urt::log::Level::Debug, "ruzi_proxy", "filtered out");

    // A second call: the new path gets the lines from now on.
    ASSERT_TRUE(ruzi_init_log(second.c_str(), 2));
    urt::log::write(urt::log::Level::Debug, "ruzi_proxy", "line two");
    EXPECT_FALSE(ruzi_init_log((std::string(dir) + "/missing/x.log").c_str(), 2));

    ASSERT_TRUE(ruzi_init_log(first.c_str(), 4));
    urt::log::write(urt::log::Level::Error, "ruzi_proxy", "never written");

    const std::string a = readFile(first), b = readFile(second);
    EXPECT_NE(a.find("[ruzi_proxy] line one"), std::string::npos) << a;
    EXPECT_EQ(a.find("filtered out"), std::string::npos);
    EXPECT_EQ(a.find("line two"), std::string::npos) << "lines follow the newest file";
    EXPECT_EQ(a.find("never written"), std::string::npos) << "level 4 writes nothing";
    EXPECT_NE(b.find("line two"), std::string::npos) << b;
    EXPECT_NE(b.find("Error creating log file."), std::string::npos) << b;
    urt::log::setMaxLevel(urt::log::Level::Off);
    urt::log::setSink(nullptr);
    runCommand(std::string("rm -rf ") + dir);
}

TEST(Register, refusesBadTextsAndCallsBackOnceOnItsThread)
{
    struct Calls {
        std::mutex lock;
        std::condition_variable cv;
        std::vector<std::pair<bool, std::string>> results;
        std::vector<std::string> threads;
        static void callback(bool success, const char *text, void *self)
        {
            auto *c = static_cast<Calls *>(self);
            std::lock_guard<std::mutex> g(c->lock);
            c->results.emplace_back(success, text);
            c->threads.push_back(threadName());
            c->cv.notify_all();
        }
    };
    char *pairText = ruzi_generate_key_pair();
    const std::string pair(pairText);
    std::free(pairText);
    const char *id = "a0b1c2d3-e4f5-4607-8899-aabbccddeeff";
    const char *token = "11111111-2222-4333-8444-555555555555";
    // The registration API is a closed loopback port: the exchange fails at once.
    ruzi_proxy::api::RegistrationSettings closed;
    closed.address = urt::net::SocketAddress(*urt::net::IpAddress::parse("127.0.0.1"), 1);
    ruzi_proxy::setRegistrationClient([closed](ruzi_proxy::RegistrationRequest request) {
        return ruzi_proxy::api::register_device(std::move(request), closed);
    });

    Calls refused;
    EXPECT_FALSE(ruzi_register(id, pair.c_str(), nullptr, &Calls::callback, &refused));
    EXPECT_FALSE(ruzi_register(nullptr, pair.c_str(), token, &Calls::callback, &refused));
    EXPECT_FALSE(ruzi_register(id, "{\"priv_key\":1}", token, &Calls::callback, &refused));
    EXPECT_FALSE(ruzi_register(id, pair.c_str(), "\xc3\x28", &Calls::callback, &refused));
    EXPECT_TRUE(ruzi_register(id, pair.c_str(), token, nullptr, nullptr)) << "a null callback still runs";

    Calls calls;
    ASSERT_TRUE(ruzi_register(id, pair.c_str(), token, &Calls::callback, &calls));
    {
        std::unique_lock<std::mutex> g(calls.lock);
        ASSERT_TRUE(calls.cv.wait_for(g, std::chrono::seconds(10), [&] { return !calls.results.empty(); }));
    }
    // The registration's thread ends after its one callback.
    for (int i = 0; i < 500 && threadAlive("RUZI API"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(threadAlive("RUZI API"));
    std::lock_guard<std::mutex> g(calls.lock);
    ASSERT_EQ(calls.results.size(), 1u);
    EXPECT_EQ(calls.threads[0], "RUZI API");
    EXPECT_FALSE(calls.results[0].first) << "the API refused the connection: a failure with its text";
    EXPECT_EQ(calls.results[0].second.rfind("OsError(", 0), 0u) << calls.results[0].second;
    ruzi_proxy::setRegistrationClient({});
    EXPECT_TRUE(refused.results.empty());
}

// The default registration client, in a network namespace of its own where
// the API's fixed address is unreachable: the exchange fails at once, and
// its outcome must come back to the host whole (a crash or a sanitizer
// report ends the child with another status). Root only.
TEST(Register, theDefaultClientHandsItsOutcomeBack)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace";
    ruzi_proxy::setRegistrationClient({});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(3);
        struct Outcome {
            std::mutex lock;
            std::condition_variable cv;
            bool done = false;
            bool success = true;
            std::string text;
            static void callback(bool success, const char *text, void *self)
            {
                auto *o = static_cast<Outcome *>(self);
                std::lock_guard<std::mutex> g(o->lock);
                o->done = true;
                o->success = success;
                o->text = text ? text : "";
                o->cv.notify_all();
            }
        } outcome;
        char *pairText = ruzi_generate_key_pair();
        const std::string pair(pairText);
        std::free(pairText);
        if (!ruzi_register("a0b1c2d3-e4f5-4607-8899-aabbccddeeff", pair.c_str(),
                           "11111111-2222-4333-8444-555555555555", &Outcome::callback, &outcome))
            _exit(4);
        std::unique_lock<std::mutex> g(outcome.lock);
        if (!outcome.cv.wait_for(g, std::chrono::seconds(30), [&] { return outcome.done; }))
            _exit(5);
        g.unlock();
        // What the registration frees after its callback is part of it too.
        for (int i = 0; i < 500 && threadAlive("RUZI API"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> done(outcome.lock);
        _exit(!outcome.success && outcome.text.rfind("OsError(", 0) == 0 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the registration ended with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
