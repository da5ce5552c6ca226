// Ports: their properties and the dual connect. An address is tried
// directly first (unless the port uses its fallback only), primary before
// secondary, then through the fallback: TLS to the same address, or the
// local SOCKS5 proxy. Each attempt ends with the hello exchange, so a
// listener that is not a hub (a TLS terminator spoken to in the clear)
// counts as a failed attempt.
#include "npl/NPL.h"

#include "NplConnection.h"
#include "NplError.h"
#include "NplQueue.h"
#include "NplTransport.h"

#include "npl/NplFrame.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

enum class Route { Direct, Tls, Socks };

struct PortSettings
{
    std::string fallbackProtocol;
    int proxyPort = 0;
    bool fallbackOnly = false;
    std::string trustPem;
    int timeoutMs = 5000;
};

std::unique_ptr<npl::Transport> open(const PortSettings &s, const npl::Endpoint &target, Route route, int *error)
{
    const npl::Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.timeoutMs);
    std::unique_ptr<npl::Transport> transport;
    if (route == Route::Socks) {
        const int fd = npl::connectTcp({"127.0.0.1", uint16_t(s.proxyPort)}, deadline, error);
        if (fd < 0)
            return nullptr;
        transport = std::make_unique<npl::Transport>(fd);
        if (!npl::socksConnect(fd, target, deadline, error))
            return nullptr;
    } else {
        const int fd = npl::connectTcp(target, deadline, error);
        if (fd < 0)
            return nullptr;
        transport = route == Route::Tls ? npl::startTls(fd, target, s.trustPem, deadline, error)
                                        : std::make_unique<npl::Transport>(fd);
        if (!transport)
            return nullptr;
    }
    char hello[4];
    if (!npl::writeAll(*transport, npl::kHello.data(), npl::kHello.size(), deadline) ||
        !npl::readExact(*transport, hello, sizeof hello, deadline) ||
        std::string_view(hello, sizeof hello) != npl::kHello) {
        *error = NPL_ERROR_HANDSHAKE;
        return nullptr;
    }
    return transport;
}

std::vector<Route> routes(const PortSettings &s)
{
    std::vector<Route> list;
    if (!s.fallbackOnly)
        list.push_back(Route::Direct);
    if (s.fallbackProtocol == "tls")
        list.push_back(Route::Tls);
    else if (s.fallbackProtocol == "socks" && s.proxyPort > 0)
        list.push_back(Route::Socks);
    return list;
}

bool intProperty(const void *value, int length, int *out)
{
    if (length != 4 || !value)
        return false;
    std::memcpy(out, value, 4);
    return true;
}

} // namespace

struct NPLPort
{
    std::mutex mutex;
    PortSettings settings;                  // guarded by mutex
    NPLNetQueue *queue = nullptr;           // counted
    std::vector<NPLConnection *> connections; // counted; pruned as they end

    void prune();
};

void NPLPort::prune()
{
    std::vector<NPLConnection *> ended;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->state == NPL_STATE_DOWN) {
                ended.push_back(*it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (NPLConnection *c : ended) {
        npl::joinConnection(c);
        npl::releaseConnection(c);
    }
}

extern "C" {

NPLPort *NPLPortCreate(int flags)
{
    if (flags != 0)
        return npl::fail(NPL_ERROR_ARGUMENT, nullptr);
    return new NPLPort;
}

int NPLPortSetQueue(NPLPort *port, NPLNetQueue *queue, void *)
{
    if (!port || !queue)
        return NPL_ERROR_ARGUMENT;
    std::lock_guard<std::mutex> lock(port->mutex);
    npl::retainQueue(queue);
    if (port->queue)
        npl::releaseQueue(port->queue);
    port->queue = queue;
    return 0;
}

int NPLPortSetProperty(NPLPort *port, const char *name, const void *value, int length)
{
    if (!port || !name || length < 0 || (!value && length))
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    const std::string key(name);
    const std::string text(static_cast<const char *>(value), size_t(length));
    int number = 0;
    std::lock_guard<std::mutex> lock(port->mutex);
    PortSettings &s = port->settings;
    if (key == "fallbackProtocol" && (text == "tls" || text == "socks"))
        s.fallbackProtocol = text;
    else if (key == "fallbackProxyPort" && intProperty(value, length, &number) && number > 0 && number < 65536)
        s.proxyPort = number;
    else if (key == "useFallbackOnly" && intProperty(value, length, &number))
        s.fallbackOnly = number != 0;
    else if (key == "tlsCertificates")
        s.trustPem = text;
    else if (key == "connectTimeoutMs" && intProperty(value, length, &number) && number > 0)
        s.timeoutMs = number;
    else
        return npl::fail(NPL_ERROR_ARGUMENT, -1);
    return 0;
}

int NPLPortConnectDual(NPLPort *port, const char *primary, const char *secondary, NPLConnection **connection)
{
    if (!port || !connection)
        return npl::fail(NPL_ERROR_ARGUMENT, 2);
    *connection = nullptr;
    port->prune();
    PortSettings settings;
    {
        std::lock_guard<std::mutex> lock(port->mutex);
        settings = port->settings;
    }
    npl::Endpoint endpoints[2];
    const bool valid[2] = {primary && npl::parseEndpoint(primary, &endpoints[0]),
                           secondary && npl::parseEndpoint(secondary, &endpoints[1])};
    int error = NPL_ERROR_ADDRESS;
    for (Route route : routes(settings)) {
        for (int which = 0; which < 2; ++which) {
            if (!valid[which])
                continue;
            std::unique_ptr<npl::Transport> transport = open(settings, endpoints[which], route, &error);
            if (!transport)
                continue;
            const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (wakeFd < 0)
                return npl::fail(NPL_ERROR_RESOURCE, 2);
            auto *c = new NPLConnection(std::move(transport), wakeFd);
            npl::retainConnection(c); // the port's
            std::lock_guard<std::mutex> lock(port->mutex);
            port->connections.push_back(c);
            *connection = c;
            return which;
        }
    }
    return npl::fail(error, 2);
}

void NPLPortClose(NPLPort *port)
{
    if (!port)
        return;
    std::vector<NPLConnection *> connections;
    {
        std::lock_guard<std::mutex> lock(port->mutex);
        connections.swap(port->connections);
    }
    for (NPLConnection *c : connections)
        NPLConnectionDisconnect(c);
    for (NPLConnection *c : connections) {
        npl::joinConnection(c);
        npl::releaseConnection(c);
    }
    if (port->queue)
        npl::releaseQueue(port->queue);
    delete port;
}

} // extern "C"
