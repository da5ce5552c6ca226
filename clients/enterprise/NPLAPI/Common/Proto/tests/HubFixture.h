// What the hub-layer tests share: the test hub and its helpers (stunnel4,
// microsocks) as real processes on loopback, a listener that records what
// the layer reports, and the connection request a client sends.
#pragma once

#include "NotificationManager.h"
#include "PopcornAddress.h"

#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A running process of the test hub, or of a helper it needs. Spawned
// without QProcess, whose helper thread the race test would drag into
// ThreadSanitizer's view.
class HubProcess
{
public:
    HubProcess() = default;
    HubProcess(const HubProcess &) = delete;
    HubProcess &operator=(const HubProcess &) = delete;
    ~HubProcess();
    // Starts the hub and waits for its "ready"; false on failure.
    bool startHub(const QStringList &arguments);
    bool startHelper(const QString &program, const QStringList &arguments, quint16 port);
    void command(const QByteArray &line);
    QStringList addresses() const { return m_addresses; }

private:
    bool spawn(const QString &program, const QStringList &arguments, bool piped);

    int m_pid = -1;
    int m_input = -1;  // the process's standard input
    int m_output = -1; // its standard output
    QStringList m_addresses;
};

struct HubEvent
{
    enum Kind { Connected, Closed, Message, Speaker, Media };
    Kind kind;
    PopcornAddress address;
    bool flag = false; // viaPrimary or networkChange
    uint16_t id = 0; // the packet id of a message or media packet
    std::string data;
};

class RecordingListener : public NotificationManager
{
public:
    // Runs inside onConnected, on the receive thread.
    std::function<void(const PopcornAddress &)> whenConnected;

    void onConnectionClosed(const PopcornAddress &address, bool networkChange) override;
    void onConnected(const PopcornAddress &address, bool viaPrimary) override;
    void onMessage(const PopcornAddress &address, uint16_t id, const uint8_t *data, int32_t size) override;
    void onActiveSpeaker(const std::string &text) override;
    void onMediaPacket(const PopcornAddress &address, uint16_t channel, uint16_t id, const uint8_t *data,
                       int32_t size) override;

    // The first recorded event that matches, waiting at most timeoutMs.
    bool waitFor(const std::function<bool(const HubEvent &)> &match, HubEvent *found = nullptr,
                 int timeoutMs = 10000);
    bool waitForMessage(uint16_t id, HubEvent *found = nullptr) 
    {
        return waitFor([id](const HubEvent &e) { return e.kind == HubEvent::Message && e.id == id; }, found);
    }
    size_t count(HubEvent::Kind kind);

private:
    void record(HubEvent event);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<HubEvent> m_events;
};

std::string connectionRequest(const std::string &uid, const std::string &eventId);
// A loopback port nothing listens on, held for the life of the process.
quint16 refusedPort();
quint16 freePort();
bool waitForPort(quint16 port, int timeoutMs = 10000);
// A self-signed certificate for 127.0.0.1 with its key, and its PEM text.
bool makeCertificate(const QString &dir, QByteArray *pem);
