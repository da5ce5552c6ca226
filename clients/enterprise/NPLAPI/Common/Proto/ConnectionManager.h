#pragma once

#include "CallMedia.h"
#include "CallParticipantsFeed.h"
#include "NotificationManager.h"
#include "PopcornAddress.h"
#include "PopcornNetworkImpl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PopcornNetwork;
class QObject;
namespace Proto {
class UserStatus;
}

// The conference-hub connection of one call at a time: a start joins the
// hub named by the call (the connection request carries the call id and
// the self user's server ID hash), and once the hub accepts, CallMedia
// publishes the camera and microphone and decodes what the hub subscribes
// it to. The hub's join and leave notices of other users, a bye, an end of
// the call, a dropped connection and a failed device reach the receiver
// (the call signalling manager) as queued invocations by method name, as
// do the users another member invited into the call; the
// members' state reaches the call window through CallParticipantsFeed.
//
// A connection the hub closes for a network change is opened again to the
// same hub while the call lasts ("reconnecting"); the media carry on once
// the hub accepts the client again.
//
// Threads: start, stop and the requests come on the owner's thread; the
// hub's messages on the network layer's receive thread; a reconnection on
// a thread of its own.
class ConnectionManager : private NotificationManager
{
public:
    struct Session
    {
        std::string callId;
        std::string selfId;   // the self user's server ID hash
        std::string selfName; // shown to the other members
        // The call's media key, which every media frame is sealed under.
        ZemvoCore::MediaKeyBytes callKey;
        PopcornAddress address;
        CallMedia::Devices devices;
        bool microphoneMuted = false;
        bool cameraMuted = false;
        bool highDefinition = false; // 720 pixels square instead of 360
    };
    // A member of the call other than the self user, as the hub reports it.
    struct Member
    {
        std::string serverIdHash;
        std::string name;
        bool onHold = false;
        bool mutedByHost = false;
        int connectionLevel = 4; // 0 to 4, 4 until the hub reports one
    };

    explicit ConnectionManager(PopcornNetworkSettings settings = {});
    ~ConnectionManager() override;

    // The object told about the hub's events; null before it goes.
    void setReceiver(QObject *receiver);
    // Told (on any thread) when reconnecting starts and ends.
    void setReconnectingListener(std::function<void(bool)> listener);
    // Joins the call's hub; false when it cannot be reached or the call
    // key is unusable (media are never sent unsealed).
    bool start(const Session &session, const std::string &trustedCertificates);
    // Leaves the hub: media first, then the connection. Ending the session
    // ends the call for everyone on the hub, unless the hub ended it.
    void stop(bool endSession = false);

    // Whether the hub accepted this client into the call.
    bool joinedHub() const { return m_joined.load(); }
    bool reconnecting() const { return m_reconnecting.load(); }
    QJsonObject mediaStats();
    std::vector<Member> members();
    // Asks the hub to mute or unmute a member's microphone (by server ID
    // hash, or "all"); false while this client is not in a call there.
    bool forceMute(const std::string &serverIdHash, bool mute);
    // Tells the other members, through the hub, that these users (by user
    // ID) were invited into the call; each name is sealed under the call
    // key. False while this client is not in a call there.
    bool sendAddToCallNotification(const std::vector<std::string> &userIds);
    // The self user's own microphone and camera mutes.
    void setMicrophoneMuted(bool muted);
    // The call's sound devices change while it runs (PulseAudio names,
    // empty for the default); false when the microphone cannot be opened.
    bool switchMicrophone(const std::string &name);
    void switchSpeaker(const std::string &name);
    void setCameraMuted(bool muted);
    // Holding the call pauses the microphone and the camera and tells the
    // hub; false while not in a call there.
    bool setOnHold(bool onHold);
    // Asks the hub to let this client share the screen (or window) with
    // that id; once it accepts, the published video becomes the screen,
    // without the program's own windows. False while not in a call there.
    bool shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows);
    // Back to the camera, and the hub is told.
    void endScreenShare();
    // The server ID hash of the member the hub names as sharing a screen;
    // empty when nobody shares.
    std::string screenSharer();
    // Per member, the hub's last connection-status report, as records
    // with "userId", "up_bars", "down_bars" and each direction's latency,
    // jitter and drops.
    QJsonArray connectionStatus();

private:
    // Receive thread of the network layer.
    void onConnectionClosed(const PopcornAddress &address, bool networkChange) override;
    void onConnected(const PopcornAddress &address, bool viaPrimary) override;
    void onMessage(const PopcornAddress &address, uint16_t packetId, const uint8_t *data, int32_t size) override;
    void onActiveSpeaker(const std::string &) override {}
    void onMediaPacket(const PopcornAddress &address, uint16_t channel, uint16_t packetId, const uint8_t *data,
                       int32_t size) override;

    void closeNetwork();
    void onAccepted();
    void onUserStatus(const uint8_t *data, int32_t size);
    void onMemberStatus(const Proto::UserStatus &status, const std::string &self);
    void onConnectionStatus(const uint8_t *data, int32_t size);
    void onSubscribe(const uint8_t *data, int32_t size);
    void onUnsubscribe(const uint8_t *data, int32_t size);
    void applyMicrophone();
    void applyCamera();
    void onScreenShareResponse(const uint8_t *data, int32_t size);
    void onAddToCall(const uint8_t *data, int32_t size);
    bool sendMessage(uint16_t type, const std::string &payload);
    void subscribeConnectionStatus(bool subscribe);
    void startReconnecting();
    void reconnectLoop();
    void joinReconnector();
    void setReconnecting(bool reconnecting);
    void report(const char *method);
    void reportEnded(bool connectionLost, const QString &error);

    const PopcornNetworkSettings m_settings;
    CallMedia m_media;
    CallParticipantsFeed m_feed;
    std::unique_ptr<PopcornNetwork> m_network;
    // The layer as its receive thread uses it: set before the layer's
    // thread starts, cleared once it is joined.
    PopcornNetwork *m_sender = nullptr;
    PopcornAddress m_address;
    int m_videoSize = 360;
    // What the receive thread reads.
    std::mutex m_mutex;
    QObject *m_receiver = nullptr;
    std::function<void(bool)> m_reconnectingListener;
    std::string m_callId;
    std::string m_selfId;
    std::string m_selfName;
    std::string m_screenSharer;
    std::map<std::string, Member> m_members;
    std::map<std::string, QJsonObject> m_connectionStatus;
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
    std::atomic<bool> m_callEndedByHub{false};
    // The microphone is paused while the user or the hub's host mutes it
    // or the call is on hold; the camera while the user mutes it or holds.
    std::atomic<bool> m_mutedByHost{false};
    std::atomic<bool> m_mutedBySelf{false};
    std::atomic<bool> m_cameraMutedBySelf{false};
    std::atomic<bool> m_onHold{false};
    // The reconnection: its thread, woken early by a stop.
    std::atomic<bool> m_reconnecting{false};
    std::mutex m_reconnectMutex;
    std::condition_variable m_reconnectWake;
    std::thread m_reconnector;
};
