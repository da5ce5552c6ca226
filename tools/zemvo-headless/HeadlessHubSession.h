#pragma once

#include "HeadlessMedia.h"
#include "NotificationManager.h"
#include "PopcornAddress.h"
#include "ZemvoRecordingAVSession.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class PopcornNetwork;
class QObject;

// The headless client's media side: a real place in the call on the
// conference hub, with its camera and microphone published there and the
// other members' media received (HeadlessMedia). A start joins the hub named by the
// call (the connection request carries the call id and the self user's
// server ID hash); the hub's join and leave notices of other users, a bye
// and a dropped connection reach the call signalling manager as the
// calling adapter reports them, as queued invocations by name. Starts and
// stops are recorded as by the recording stand-in.
class HeadlessHubSession : public ZemvoCore::ZemvoRecordingAVSession, private NotificationManager
{
public:
    HeadlessHubSession();
    ~HeadlessHubSession() override;

    // The object told about the hub's events (the call signalling
    // manager); null before it goes.
    void setReceiver(QObject *receiver);

    bool start(const QString &callId, const QByteArray &callKey, const QString &callURI,
               const QString &callURIIPv6, const Args &args) override;
    void stop(bool endSession) override;

    // Whether the hub accepted this client into the call.
    bool joinedHub() const { return m_joined.load(); }
    void setDevices(const HeadlessMedia::Devices &devices) { m_media.setDevices(devices); }
    QJsonObject mediaStats();
    // Asks the hub to mute or unmute a member's microphone (by server ID
    // hash); false while this client is not in a call there.
    bool forceMute(const std::string &serverIdHash, bool mute);

private:
    // Receive thread of the network layer.
    void onConnectionClosed(const PopcornAddress &address, bool networkChange) override;
    void onConnected(const PopcornAddress &address, bool viaPrimary) override;
    void onMessage(const PopcornAddress &address, uint16_t packetId, const uint8_t *data, int32_t size) override;
    void onActiveSpeaker(const std::string &) override {}
    void onMediaPacket(const PopcornAddress &address, uint16_t channel, uint16_t packetId, const uint8_t *data,
                       int32_t size) override;

    void closeNetwork();
    void onUserStatus(const uint8_t *data, int32_t size);
    void report(const char *method);
    void reportEnded(bool connectionLost, const QString &error);

    HeadlessMedia m_media;
    std::unique_ptr<PopcornNetwork> m_network;
    // The layer as its receive thread uses it: set before the layer's
    // thread starts, cleared once it is joined.
    PopcornNetwork *m_sender = nullptr;
    PopcornAddress m_address;
    // What the receive thread reads.
    std::mutex m_mutex;
    QObject *m_receiver = nullptr;
    std::string m_callId;
    std::string m_selfId;
    std::string m_selfName;
    std::atomic<bool> m_joined{false};
    std::atomic<bool> m_stopping{false};
    // Whether the hub holds the self user's microphone muted.
    std::atomic<bool> m_mutedByHost{false};
};
