// A small conference hub on loopback for tests and local calls. It speaks
// the calling library's stream format (hello, then frames) and the
// calling protocol: connection request and response, participant lists,
// invitations, hold, host mute, connection status (reported to the members
// that subscribed, whenever the members change) and the end of a call;
// it subscribes each member to the streams the others publish, and relays
// each member's media (channel 1) to the others of its call, and can
// write down the media it relays (MediaRecorder).
// One thread per client; the call state sits under one mutex.
#pragma once

#include "MediaRecorder.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TestHub
{
public:
    struct Options
    {
        std::vector<std::string> listen; // "127.0.0.1:0", "[::1]:0"
        std::string onlyFrom;            // accept only this peer address
        uint32_t maxUsers = 50;
    };

    explicit TestHub(Options options);
    ~TestHub();

    // Binds every listener; false with a message on stderr.
    bool start();
    // "host:port" of each listener, in the order given.
    std::vector<std::string> addresses() const { return m_addresses; }
    // Sends every client a close frame with the reason and drops it,
    // telling nobody of the others leaving.
    void closeAll(int32_t reason);
    // Writes the next `count` relayed media packets to the file at path
    // (see MediaRecorder); false when that cannot start.
    bool recordMedia(const std::string &path, int count) { return m_recorder.start(path, count); }
    void stop();

private:
    struct Client;

    void acceptLoop(int listener);
    void serve(std::shared_ptr<Client> client);
    void dispatch(const std::shared_ptr<Client> &client, uint16_t id, const std::string &payload);
    void join(const std::shared_ptr<Client> &client, const std::string &payload);
    void leave(const std::shared_ptr<Client> &client);
    void requestScreenShare(const std::shared_ptr<Client> &client, const std::string &payload);
    void forward(const std::shared_ptr<Client> &from, uint16_t id, const std::string &payload);
    void relayMedia(const std::shared_ptr<Client> &from, uint16_t id, const std::string &payload);
    void userStatus(const std::shared_ptr<Client> &about, int action, const std::shared_ptr<Client> &except);
    void publishStream(const std::shared_ptr<Client> &client, const std::string &payload);
    void subscribeNewcomer(const std::shared_ptr<Client> &client);
    void connectionStatus(const std::string &eventId);
    std::vector<std::shared_ptr<Client>> callMembersLocked(const std::string &eventId) const;

    Options m_options;
    MediaRecorder m_recorder;
    std::vector<int> m_listeners;
    std::vector<std::string> m_addresses;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping{false};

    // Held through a join or a leave, what it changes and what it tells the
    // members, so they hear of joins and leaves in the order they happen.
    // Taken before m_mutex.
    std::mutex m_membershipMutex;
    mutable std::mutex m_mutex;
    std::set<std::shared_ptr<Client>> m_clients; // guarded by m_mutex
};
