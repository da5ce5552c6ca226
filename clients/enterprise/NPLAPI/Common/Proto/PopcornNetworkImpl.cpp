#include "PopcornNetworkImpl.h"

#include "NPLLockHeld.h"

#include "NotificationManager.h"
#include "PopcornConnection.h"
#include "PopcornLog.h"

#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kEventPostedText = NPL_EVENT_USER;
constexpr int kEventWakeUp = NPL_EVENT_USER + 1; // no payload
constexpr int kReasonNetworkChange = 104;

void setText(NPLPort *port, const char *name, const std::string &value)
{
    NPLPortSetProperty(port, name, value.data(), int(value.size()));
}

void setInt(NPLPort *port, const char *name, int32_t value)
{
    NPLPortSetProperty(port, name, &value, sizeof value);
}

} // namespace

PopcornNetworkImpl::PopcornNetworkImpl(PopcornNetworkSettings settings)
    : m_mapLock(NPLLockCreate()), m_stopLock(NPLLockCreate()), m_settings(std::move(settings))
{
}

PopcornNetworkImpl::~PopcornNetworkImpl()
{
    disconnectAll();
    {
        NPLLockHeld held(m_stopLock);
        m_stop = true;
    }
    if (m_queue)
        NPLNetQueuePostEvent(m_queue, kEventWakeUp, nullptr); // no need to sit out the wait
    if (m_thread && NPLThreadJoin(m_thread) == 0)
        m_thread = nullptr;
    decltype(m_connections) remaining;
    {
        NPLLockHeld held(m_mapLock);
        remaining.swap(m_connections);
    }
    for (auto &entry : remaining)
        entry.second->release();
    remaining.clear();
    closePort();
    NPLLockDestroy(m_stopLock);
    NPLLockDestroy(m_mapLock);
    if (m_thread)
        NPLThreadDetach(m_thread);
}

bool PopcornNetworkImpl::openPort()
{
    m_port = NPLPortCreate(0);
    if (!m_port) {
        qCWarning(lcPopcorn) << "[VV PN] Unable perform NPLPortCreate, error code:" << NPLGetLastError();
        return false;
    }
    m_queue = NPLNetQueueCreate();
    if (!m_queue) {
        qCWarning(lcPopcorn) << "[VV PN] Unable perform NPLNetQueueCreate, error code:" << NPLGetLastError();
        return false;
    }
    if (const int result = NPLPortSetQueue(m_port, m_queue, nullptr)) {
        qCWarning(lcPopcorn) << "[VV PN] Unable perform NPLPortSetQueue, error code:" << result;
        return false;
    }
    configureFallback();
    return true;
}

void PopcornNetworkImpl::configureFallback()
{
    const int socksPort = m_settings.socksProxyPort();
    const bool enableSocks = m_settings.isEnableZOAProxy();
    qCInfo(lcPopcorn) << "[VV PN] socksProxyPort:" << socksPort << "; enableSocksProxy:" << enableSocks;
    if (!m_settings.trustedCertificates.empty())
        setText(m_port, "tlsCertificates", m_settings.trustedCertificates);
    if (enableSocks && socksPort > 0) {
        const std::string protocol = m_settings.socksOverTcp ? "socks" : "socks_udp";
        setText(m_port, "fallbackProtocol", protocol);
        setInt(m_port, "fallbackProxyPort", socksPort);
        qCInfo(lcPopcorn).noquote().nospace() << "[VV PN] NPLPortSetProperty: fallbackProtocol:"
                                              << QString::fromStdString(protocol)
                                              << "; fallbackProxyPort:" << socksPort;
        return;
    }
    setText(m_port, "fallbackProtocol", "tls");
    qCInfo(lcPopcorn) << "[VV PN] NPLPortSetProperty: fallbackProtocol: tls";
    if (m_settings.isTcpCalling()) {
        setInt(m_port, "useFallbackOnly", 1);
        qCInfo(lcPopcorn) << "[VV PN] NPLPortSetProperty: useFallbackOnly: 1";
    }
}

void PopcornNetworkImpl::closePort()
{
    if (m_queue) {
        // Posted texts still waiting are owned by their events.
        while (NPLNetEvent *event = NPLNetQueueGetEvent(m_queue, 0)) {
            if (event->type == kEventPostedText)
                delete static_cast<std::string *>(event->user);
            NPLNetQueueReleaseEvent(event);
        }
        NPLNetQueueClose(m_queue);
    }
    if (m_port)
        NPLPortClose(m_port);
    m_queue = nullptr;
    m_port = nullptr;
}

bool PopcornNetworkImpl::connect(const PopcornAddress &address, NotificationManager *listener)
{
    NPLLockHeld held(m_mapLock);
    if (!m_port) {
        if (!openPort() || !(m_thread = NPLThreadCreate(receiveLoop, this, 0, "PopcornNetworkImpl"))) {
            closePort();
            return false;
        }
    }
    if (m_connections.count(address))
        return true;
    auto connection = std::make_shared<PopcornConnection>(listener);
    if (!connection->connect(address, m_port, m_queue)) {
        connection->release();
        return false;
    }
    m_connections.emplace(address, std::move(connection));
    return true;
}

PopcornNetworkImpl::ConnectionPtr PopcornNetworkImpl::find(const PopcornAddress &address)
{
    NPLLockHeld held(m_mapLock);
    auto it = m_connections.find(address);
    return it == m_connections.end() ? nullptr : it->second;
}

void PopcornNetworkImpl::disconnect(const PopcornAddress &address)
{
    if (ConnectionPtr connection = find(address))
        connection->disconnect();
}

void PopcornNetworkImpl::disconnectAll()
{
    std::vector<ConnectionPtr> copy;
    {
        NPLLockHeld held(m_mapLock);
        for (auto &entry : m_connections)
            copy.push_back(entry.second);
    }
    for (ConnectionPtr &connection : copy)
        connection->disconnect();
}

bool PopcornNetworkImpl::send(const PopcornAddress &address, uint16_t channel, uint16_t packetId,
                              const std::string &data)
{
    ConnectionPtr connection = find(address);
    return connection && connection->send(channel, packetId, data);
}

bool PopcornNetworkImpl::isCongested(const PopcornAddress &address)
{
    ConnectionPtr connection = find(address);
    return !connection || connection->isCongested();
}

bool PopcornNetworkImpl::isDown(const PopcornAddress &address)
{
    ConnectionPtr connection = find(address);
    return connection && connection->isDown();
}

void PopcornNetworkImpl::postActiveSpeaker(const std::string &text)
{
    NPLNetQueue *queue;
    {
        NPLLockHeld held(m_mapLock);
        queue = m_queue;
    }
    auto *copy = new std::string(text);
    if (!queue || NPLNetQueuePostEvent(queue, kEventPostedText, copy) != 0)
        delete copy;
}

PopcornNetworkImpl::ConnectionPtr PopcornNetworkImpl::takeEntry(PopcornConnection *connection)
{
    NPLLockHeld held(m_mapLock);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->second.get() == connection) {
            ConnectionPtr taken = std::move(it->second);
            m_connections.erase(it);
            return taken;
        }
    }
    return nullptr;
}

bool PopcornNetworkImpl::isStopping()
{
    NPLLockHeld held(m_stopLock);
    return m_stop;
}

void PopcornNetworkImpl::receiveLoop(void *self)
{
    auto *network = static_cast<PopcornNetworkImpl *>(self);
    while (!network->isStopping()) {
        NPLNetEvent *event = NPLNetQueueGetEvent(network->m_queue, 1000);
        if (!event)
            continue;
        network->handle(*event);
        NPLNetQueueReleaseEvent(event);
    }
}

void PopcornNetworkImpl::handle(const NPLNetEvent &event)
{
    if (event.type == kEventPostedText) {
        std::unique_ptr<std::string> text(static_cast<std::string *>(event.user));
        NotificationManager *listener = nullptr;
        {
            NPLLockHeld held(m_mapLock);
            if (!m_connections.empty())
                listener = m_connections.begin()->second->listener();
        }
        if (listener)
            listener->onActiveSpeaker(*text);
        return;
    }
    if (event.type == NPL_EVENT_CONNECTED) {
        // connect() sets the user data under the map lock, after the event
        // may already be queued: read it under the same lock.
        NPLLockHeld held(m_mapLock); // the listener sends its first message from inside
        if (auto *connection = static_cast<PopcornConnection *>(NPLConnectionGetUserData(event.connection, 0))) {
            connection->routeChannelZero(m_queue);
            connection->listener()->onConnected(connection->address(), connection->viaPrimary());
        }
        return;
    }
    auto *connection = static_cast<PopcornConnection *>(NPLConnectionGetUserData(event.connection, 0));
    if (!connection)
        return;
    switch (event.type) {
    case NPL_EVENT_CLOSED:
        if (ConnectionPtr owned = takeEntry(connection)) {
            owned->listener()->onConnectionClosed(owned->address(), event.reason == kReasonNetworkChange);
            owned->release();
        }
        break;
    case NPL_EVENT_PACKET:
        if (event.channel == 0)
            connection->listener()->onMessage(connection->address(), NPLPacketGetId(event.packet),
                                              NPLPacketGetBuffer(event.packet),
                                              int32_t(NPLPacketGetSize(event.packet)));
        else
            connection->listener()->onMediaPacket(connection->address(), event.channel, NPLPacketGetId(event.packet),
                                                  NPLPacketGetBuffer(event.packet),
                                                  int32_t(NPLPacketGetSize(event.packet)));
        break;
    default:
        break;
    }
}

std::string userIdFromServerIdHash(const std::string &serverIdHash)
{
    // Called on the receive thread: the locked lookup.
    ZemvoCore::ZemvoUser *user = ZemvoCore::getUserWithServerIDHash(QString::fromStdString(serverIdHash));
    return user ? user->getUserID().toStdString() : std::string();
}
