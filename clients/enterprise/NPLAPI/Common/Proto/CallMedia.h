#pragma once

#include "AudioSourceScene.h"
#include "CallParticipantsFeed.h"
#include "LocalPreviewSink.h"
#include "PopcornAddress.h"
#include "VideoSourceScene.h"
#include "ZemvoMediaFrameOpener.h"
#include "ZemvoMediaFrameSealer.h"

#include <npl/NPLMedia.h>

#include <QJsonObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PopcornNetwork;

// A client's audio and video in a call: once the hub accepts
// it, the camera (or a plain source when there is none) and the
// microphone are published through the hub, each stream announced to the
// hub; what the hub subscribes this client to is decoded per sender,
// pictures measured (count, size, mean Y, U and V of the newest) for
// `media-stats` and handed to the call window's participants model with
// the self-view, sound played on the chosen output.
//
// Every media frame is sealed end to end under the call key before it
// reaches the hub, and opened per sender on arrival: the hub relays only
// sealed frames. Without a usable call key nothing is sent. Frames that do
// not open, replayed frames and frames of senders this client is not
// subscribed to are dropped and counted (`mediaDropped` of the stats).
//
// Threads: start and deliver come on the hub layer's receive thread, stop
// and stats on the driver's; the encoders send from their own threads.
class CallMedia : private LocalPreviewSink
{
public:
    struct Devices
    {
        std::string camera;     // NPL camera name; empty: the first camera
        // Empty: the default device; "none": no sound is sent or played.
        std::string microphone;
        std::string speaker;
    };
    // Why a start could not publish everything.
    enum class StartResult { Started, MicrophoneFailed, SpeakerMissing };
    enum class StreamKind { Audio, Video };

    CallMedia();
    ~CallMedia() override;

    void setDevices(const Devices &devices);
    // Lets the next start publish (a call's session opens it, its stop
    // closes it, so a late acceptance cannot start media again) and
    // forgets what an earlier call received. The call key seals what this
    // client (selfId: its server ID hash) sends in the call and opens what
    // the others send; false when it is unusable, and then nothing is sent.
    bool open(const ZemvoCore::MediaKeyBytes &callKey, const std::string &callId, const std::string &selfId);
    // Publishes camera (selfId: the self user's server ID hash, which names
    // the streams) and microphone through the network to the hub, at
    // `videoSize` pixels square; the camera starts muted when asked. A
    // start while publishing announces the streams again.
    StartResult start(PopcornNetwork *network, const PopcornAddress &address, const std::string &selfId,
                      int videoSize, bool cameraMuted);
    // Ends every scene and receiver: nothing sends or calls back after.
    void stop();
    void deliver(uint16_t packetId, const uint8_t *data, int32_t size);
    // A hub message's field that only the call's members may read (an
    // invitee's name), sealed like a media frame of the self user under
    // that message's type; false while no call key is open.
    bool sealField(uint16_t messageType, const std::string &plain, std::string *sealed);
    // The plain field another member (by server ID hash) sealed so; false
    // when it does not open or was seen before.
    bool openField(const std::string &senderId, uint16_t messageType, const std::string &sealed, std::string *plain);
    // A running call's sound devices change: the published sound goes on
    // from the new microphone (paused as asked, so a muted microphone never
    // sends), and what the others say plays on the new speaker. A
    // microphone that cannot be opened leaves the one before; false then.
    bool switchMicrophone(const std::string &name, bool paused);
    void switchSpeaker(const std::string &name);
    // Pauses or resumes the published microphone (a host's mute).
    void setMicrophonePaused(bool paused);
    // Stops or resumes the published camera pictures and the self-view.
    void setCameraMuted(bool muted);
    // What the hub tells this client to receive: a stream of a member (by
    // server ID hash). Media of a member with no stream of that kind
    // subscribed is dropped.
    void subscribe(const std::string &streamId, const std::string &serverIdHash, StreamKind kind);
    void unsubscribe(const std::string &streamId);
    // The published video becomes the screen (or window) with that id,
    // the program's own windows left out; false while nothing publishes.
    bool shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows);
    // Back to the camera.
    void endScreenShare();
    QJsonObject stats();

private:
    struct Received
    {
        int frames = 0;
        int width = 0;
        int height = 0;
        double y = 0, u = 0, v = 0;
    };
    struct Sender;

    static void send(void *self, uint16_t channel, uint16_t packetId, const uint8_t *data, uint32_t size);
    static void onFrame(void *sender, NPLAVPacket *frame);
    void deliverLocalPreview(NPLAVPacket *picture) override;
    void publishVideo(int size, bool cameraMuted);
    bool publishAudio(bool paused);
    bool speakerMissing();
    void announce(StreamKind kind);
    bool subscribedLocked(const std::string &sender, uint16_t packetId) const;
    bool openLocked(const std::string &senderId, uint16_t packetId, const uint8_t *frame, size_t size,
                    std::vector<uint8_t> *plain);

    // Held across scene changes, which may wait for the media threads;
    // those take only m_mutex, so a scene change never holds that.
    std::mutex m_sceneMutex;
    std::mutex m_mutex; // guards everything below but m_stats
    Devices m_devices;
    bool m_open = false;
    PopcornNetwork *m_network = nullptr;
    PopcornAddress m_address;
    std::unique_ptr<VideoSourceScene> m_video;
    std::unique_ptr<AudioSourceScene> m_audio;
    NPLNode *m_videoPublish = nullptr;
    NPLNode *m_audioPublish = nullptr;
    std::map<std::string, std::unique_ptr<Sender>> m_senders;
    struct Subscription
    {
        std::string sender;
        StreamKind kind;
    };
    std::map<std::string, Subscription> m_subscriptions; // by stream id
    std::string m_selfId;
    int m_announcements = 0; // how often the streams were announced again
    bool m_cameraMuted = false;
    // The session's keys: set by open, dropped (and wiped) by stop. The
    // encoders' threads hold the sealer while they seal.
    std::shared_ptr<ZemvoCore::ZemvoMediaFrameSealer> m_sealer;
    std::unique_ptr<ZemvoCore::ZemvoMediaFrameOpener> m_opener;

    std::mutex m_statsMutex;
    std::map<std::string, Received> m_stats; // guarded by m_statsMutex
    std::map<std::string, int> m_audioReceived; // guarded by m_statsMutex
    QString m_selfUserId; // guarded by m_statsMutex
    struct Dropped
    {
        int unopened = 0;
        int replayed = 0;
        int unknownSender = 0;
        int unsealed = 0; // frames not sent: no key, or the counter spent
    };
    Dropped m_dropped; // guarded by m_statsMutex
};
