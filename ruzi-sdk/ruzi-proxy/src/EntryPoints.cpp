// The five C entry points. None lets an error escape: failures are a false
// or null result.
#include "ruzi_proxy/ruzi.h"

#include "FileLogger.h"
#include "log/Log.h"
#include "net/tcp/TcpListener.h"
#include "network_info/NetworkInfo.h"
#include "rt/MicroRT.h"
#include "rt/Spawn.h"
#include "ruzi_proxy/HostText.h"
#include "ruzi_proxy/ProxyHandle.h"
#include "ruzi_proxy/ProxyTask.h"
#include "ruzi_proxy/Registration.h"
#include "ruzi_proxy/api/RuziConfig.h"
#include "text/Utf8.h"
#include "urt/json/KeyPair.h"
#include "wireguard/StaticSecret.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ruzi_proxy;
namespace log = urt::log;

namespace {

constexpr std::string_view Target = "ruzi_proxy";

// A host text: present and valid UTF-8.
std::optional<std::string> hostText(const char *text)
{
    if (!text || !urt::text::isValidUtf8(text))
        return std::nullopt;
    return std::string(text);
}

void wipe(std::string &s)
{
    OPENSSL_cleanse(s.data(), s.size());
}

urt::Async<void> registrationTask(RegistrationRequest request, RuziRegistrationCallback callback, void *userData)
{
    RegistrationOutcome outcome = co_await registrationClient()(std::move(request));
    if (callback)
        withHostText(outcome.text, [&](const char *text) { callback(outcome.success, text, userData); });
    wipe(outcome.text);
    urt::rt::stop();
}

urt::Async<void> stopTask()
{
    urt::rt::stop();
    co_return;
}

wireguard::Logger engineLogger()
{
    return [](wireguard::LogLevel level, std::string_view message) {
        switch (level) {
        case wireguard::LogLevel::Error: log::write(log::Level::Error, "wireguard", message); break;
        case wireguard::LogLevel::Warn: log::write(log::Level::Warn, "wireguard", message); break;
        case wireguard::LogLevel::Info: log::write(log::Level::Info, "wireguard", message); break;
        case wireguard::LogLevel::Debug: log::write(log::Level::Debug, "wireguard", message); break;
        case wireguard::LogLevel::Trace: break;  // the engine's trace lines are dropped
        }
    };
}

uint32_t localIndexNow()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return localIndexAt(static_cast<uint64_t>(seconds.count()), static_cast<uint32_t>(nanos.count()));
}

}  // namespace

extern "C" char *ruzi_generate_key_pair(void)
{
    wireguard::StaticSecret secret = wireguard::StaticSecret::generate();
    urt::json::KeyPair pair{secret.toBase64(), secret.publicKey().toBase64()};
    std::string json;
    urt::json::writeKeyPair(json, pair);
    char *out = nullptr;
    if (json.find('\0') == std::string::npos) {
        out = static_cast<char *>(std::malloc(json.size() + 1));
        if (out)
            std::memcpy(out, json.c_str(), json.size() + 1);
    }
    wipe(json);
    wipe(pair.priv_key);
    wipe(pair.pub_key);
    return out;
}

extern "C" bool ruzi_register(const char *registration_id, const char *key_pair, const char *token,
                              RuziRegistrationCallback callback, void *user_data)
{
    std::optional<std::string> id = hostText(registration_id);
    std::optional<std::string> pairText = hostText(key_pair);
    std::optional<std::string> tokenText = hostText(token);
    if (!id || !pairText || !tokenText)
        return false;
    auto pair = urt::json::readKeyPair(*pairText);
    wipe(*pairText);
    if (!pair.ok())
        return false;
    urt::json::KeyPair keys = std::move(pair).value();
    RegistrationRequest request{*id, keys.priv_key, keys.pub_key, *tokenText};
    wipe(keys.priv_key);

    auto runtime = urt::rt::MicroRT::create();
    if (!runtime.ok())
        return false;
    auto thread = runtime->start("RUZI API");
    if (!thread.ok())
        return false;
    { auto detached = urt::rt::spawnOn(runtime->core(), registrationTask(std::move(request), callback, user_data)); }
    return true;  // the runtime and its thread handle are let go; the task stops the thread
}

extern "C" bool ruzi_init_log(const char *path, int32_t level)
{
    static const log::Level levels[] = {log::Level::Error, log::Level::Info, log::Level::Debug, log::Level::Trace,
                                        log::Level::Off};
    std::optional<std::string> file = hostText(path);
    if (!file || level < 0 || level > 4)
        return false;
    if (!installFileLogger(*file)) {
        if (log::maxLevel() != log::Level::Off)
            log::write(log::Level::Error, Target, "Error creating log file.");
        return false;
    }
    // A later call moves the lines to the new file, so a path reported as
    // set up always receives them.
    log::setMaxLevel(levels[level]);
    return true;
}

// The local proxy's credentials, refused when missing, empty, not UTF-8 or
// longer than the SOCKS5 exchange can carry.
proxy::connector::SharedCredentials credentialsOf(const char *username, const char *password)
{
    std::optional<std::string> user = hostText(username);
    std::optional<std::string> pass = hostText(password);
    proxy::connector::SharedCredentials made;
    if (user && pass && !user->empty() && !pass->empty() && user->size() <= 255 && pass->size() <= 255)
        made = std::make_shared<const proxy::connector::ProxyCredentials>(*user, *pass);
    if (user)
        wipe(*user);
    if (pass)
        wipe(*pass);
    return made;
}

extern "C" ProxyHandle *ruzi_proxy_start(const char *config, uint16_t port, uint64_t stack_buffer_size,
                                         const char *proxy_username, const char *proxy_password,
                                         RuziStatusCallback status_callback, void *user_data)
{
    if (!config)
        return nullptr;
    proxy::connector::SharedCredentials credentials = credentialsOf(proxy_username, proxy_password);
    if (!credentials)
        return nullptr;
    std::string text = urt::text::lossyUtf8(config);
    auto read = ruzi_proxy::api::readRuziConfig(text);
    wipe(text);
    if (!read.ok())
        return nullptr;
    api::RuziConfig cfg = std::move(read).value();
    std::optional<wireguard::StaticSecret> secret = wireguard::StaticSecret::parse(cfg.secret_config.secret_key);
    wipe(cfg.secret_config.secret_key);
    if (!secret)
        return nullptr;
    std::optional<wireguard::PublicKey> edge = wireguard::PublicKey::parse(cfg.client_config.public_key);
    if (!edge)
        return nullptr;
    std::shared_ptr<wireguard::Tunnel> tunnel =
        wireguard::Tunnel::create({*secret, *edge, std::nullopt, 24, localIndexNow(), nullptr, engineLogger()});
    if (!tunnel)
        return nullptr;
    auto collected = network_info::select_network_interface();
    auto *info = std::get_if<network_info::NetworkInfo>(&collected);
    if (!info)
        return nullptr;

    auto context = std::make_shared<ProxyContext>(ProxyContext{
        std::move(tunnel), ProxyStatusCallback(status_callback, user_data),
        std::make_shared<network_info::SharedNetworkInfo>(std::move(*info)), cfg.client_config.endpoint.v4,
        cfg.client_config.interface.v4, cfg.client_config.routing_id, cfg.client_config.endpoint.v6,
        cfg.client_config.interface.v6, std::move(credentials)});
    // Bound here, before the host learns the port: nobody can take it in
    // between, and a port that is taken fails the start at once.
    urt::Result<urt::net::tcp::TcpListener> listener =
        urt::net::tcp::TcpListener::bind(urt::net::SocketAddress(urt::net::IpAddress::v4({127, 0, 0, 1}), port));
    urt::Result<urt::net::SocketAddress> bound =
        listener ? listener->localAddress() : urt::Result<urt::net::SocketAddress>(listener.error());
    if (!bound) {
        if (log::enabled(log::Level::Error))
            log::write(log::Level::Error, Target, "Local proxy cannot listen on port " + std::to_string(port) + ": "
                                                       + bound.error().describe());
        return nullptr;
    }
    auto runtime = urt::rt::MicroRT::create();
    if (!runtime.ok())
        return nullptr;
    auto thread = runtime->start("RUZI PROXY");
    if (!thread.ok())
        return nullptr;
    auto slot = std::make_shared<RuntimeSlot>();
    urt::rt::RuntimeCore *core = thread->core();
    slot->runtime.emplace(std::move(*thread));
    {
        auto detached =
            urt::rt::spawnOn(core, run_proxy_task(context, stack_buffer_size, std::move(*listener), proxySettings()));
    }
    return new ProxyHandle{std::move(context), std::move(slot), bound->port()};
}

extern "C" uint16_t ruzi_proxy_port(const ProxyHandle *handle)
{
    return handle ? handle->localPort : 0;
}

extern "C" void ruzi_proxy_stop(ProxyHandle *handle)
{
    if (!handle)
        return;
    std::optional<urt::Result<void>> ended;
    {
        std::lock_guard<std::mutex> g(handle->slot->lock);
        std::optional<urt::rt::RuntimeThread> runtime = std::exchange(handle->slot->runtime, std::nullopt);
        if (runtime) {
            { auto detached = urt::rt::spawnOn(runtime->core(), stopTask()); }
            ended.emplace(runtime->join());
        }
    }
    reportStopped(handle->context->statusCallback, ended ? *ended : urt::Result<void>());
    delete handle;
}
