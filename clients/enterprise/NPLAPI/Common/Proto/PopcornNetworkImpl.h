#pragma once

#include "PopcornNetwork.h"

#include <npl/NPL.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class PopcornConnection;

// Where the port's fallback comes from: the open-access proxy (its local
// SOCKS port, 0 without a tunnel, and the setting that enables it) and the
// TCP-calling setting. trustedCertificates (PEM) are the call's
// certificates, trusted for the hub's TLS besides the system's.
struct PopcornNetworkSettings
{
    std::function<int()> socksProxyPort = [] { return 0; };
    std::function<bool()> isEnableZOAProxy = [] { return false; };
    std::function<bool()> isTcpCalling = [] { return false; };
    bool socksOverTcp = true; // the start-up flag choosing "socks" over "socks_udp"
    std::string trustedCertificates;
};

// The network layer over the calling library: one port with one network
// queue, one PopcornConnection per address pair, and a receive thread
// ("PopcornNetworkImpl") that turns queue events into listener calls.
//
// Locks: the map lock (re-entrant) guards the map and may be held while a
// connection's lock is taken, never the reverse. Callers take their own
// count on a connection under the map lock and use it after leaving it,
// so a close handled meanwhile on the receive thread cannot free it.
class PopcornNetworkImpl : public PopcornNetwork
{
public:
    explicit PopcornNetworkImpl(PopcornNetworkSettings settings = {});
    ~PopcornNetworkImpl() override;

    bool connect(const PopcornAddress &address, NotificationManager *listener) override;
    void disconnect(const PopcornAddress &address) override;
    void disconnectAll() override;
    bool send(const PopcornAddress &address, uint16_t channel, uint16_t packetId, const std::string &data) override;
    bool isCongested(const PopcornAddress &address) override;
    bool isDown(const PopcornAddress &address) override;
    void postActiveSpeaker(const std::string &text) override;

private:
    using ConnectionPtr = std::shared_ptr<PopcornConnection>;

    bool openPort();
    void configureFallback();
    void closePort();
    ConnectionPtr find(const PopcornAddress &address);
    ConnectionPtr takeEntry(PopcornConnection *connection);
    bool isStopping();
    static void receiveLoop(void *self);
    void handle(const NPLNetEvent &event);

    NPLPort *m_port = nullptr;
    NPLNetQueue *m_queue = nullptr;
    NPLThread *m_thread = nullptr;
    NPLLock *m_mapLock;
    std::unordered_map<PopcornAddress, ConnectionPtr, PopcornAddressHash> m_connections;
    NPLLock *m_stopLock;
    bool m_stop = false;
    PopcornNetworkSettings m_settings;
};

// The user ID of the user with this server ID hash, or empty.
std::string userIdFromServerIdHash(const std::string &serverIdHash);
