#pragma once

#include "CallMedia.h"
#include "NotificationManager.h"
#include "PopcornAddress.h"
#include "PopcornNetworkImpl.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PopcornNetwork;
class QObject;

// The conference-hub connection of one call at a time: a start joins the
// hub named by the call (the connection request carries the call id and
// the self user's server ID hash), and once the hub accepts, CallMedia
// publishes the camera and microphone and decodes the other members. The
// hub's join and leave notices of other users, a bye and a dropped
// connection reach the receiver (the call signalling manager) as queued
// invocations by method name.
//
// Threads: start, stop and the requests come on the owner's thread; the
// hub's messages on the network layer's receive thread.
class ConnectionManager : private NotificationManager
{
public:
    struct Session
    {
        std::string callId;
        std::string selfId;   // the self user's server ID hash
        std::string selfName; // shown to the other members
        PopcornAddress address;
        CallMedia::Devices devices;
        bool microphoneMuted = false;
    };

    explicit ConnectionManager(PopcornNetworkSettings settings = {});
    ~ConnectionManager() override;

    // The object told about the hub's events; null before it goes.
    void setReceiver(QObject *receiver);
    // Joins the call's hub; false when it cannot be reached.
    bool start(const Session &session, const std::string &trustedCertificates);
    // Leaves the hub: media first, then the connection.
    void stop();

    // Whether the hub accepted this client into the call.
    bool joinedHub() const { return m_joined.load(); }
    QJsonObject mediaStats();
    // Asks the hub to mute or unmute a member's microphone (by server ID
    // hash, or "all"); false while this client is not in a call there.
    bool forceMute(const std::string &serverIdHash, bool mute);
    // The self user's own microphone mute.
    void setMicrophoneMuted(bool muted);
    // Asks the hub to let this client share the screen (or window) with
    // that id; once it accepts, the published video becomes the screen,
    // without the program's own windows. False while not in a call there.
    bool shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows);
    // Back to the camera, and the hub is told.
    void endScreenShare();
    // The server ID hash of the member the hub names as sharing a screen;
    // empty when nobody shares.
    std::string screenSharer();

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
    void applyMicrophone();
    void onScreenShareResponse(const uint8_t *data, int32_t size);
    void report(const char *method);
    void reportEnded(bool connectionLost, const QString &error);

    const PopcornNetworkSettings m_settings;
    CallMedia m_media;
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
    std::string m_screenSharer;
    struct PendingShare
    {
        int64_t id = 0;
        bool isWindow = false;
        std::vector<int64_t> ownWindows;
    };
    std::optional<PendingShare> m_pendingShare;
    bool m_sharing = false;
    std::atomic<bool> m_joined{false};
    std::atomic<bool> m_stopping{false};
    // The microphone is paused while the user or the hub's host mutes it.
    std::atomic<bool> m_mutedByHost{false};
    std::atomic<bool> m_mutedBySelf{false};
};
