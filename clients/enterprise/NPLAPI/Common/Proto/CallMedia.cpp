/*
 * Carries a call's sound and pictures between the local devices and the hub. open() prepares the
 * keys, start() publishes camera and microphone, whose encoders call send() to seal and ship each
 * frame; deliver() opens what arrives and feeds one decoder per member, whose pictures come back
 * through onFrame(). Without a network set by start(), traffic in both directions is dropped.
 * Locks are taken in the order m_sceneMutex, m_mutex, m_statsMutex; scenes are destroyed outside
 * m_mutex, since an encoder may be waiting for it in send().
 */
#include "CallMedia.h"

#include "PopcornNetwork.h"
#include "PopcornNetworkImpl.h"
#include "protocol.pb.h"

#include <npl/NplFrame.h>

#include <QJsonArray>

// One other member's decoder and what its pictures are measured into.
struct CallMedia::Sender
{
    CallMedia *media = nullptr;
    std::string id;
    QString userId; // the member's user ID, which names its tile
    // Made with this Sender's address as callback pointer, so a Sender must not move: m_senders
    // holds it by unique_ptr.
    NPLHubReceiver *receiver = nullptr;

    ~Sender() { NPLHubReceiverDestroy(receiver); }
};

namespace {

constexpr int kScreenShareFramesPerSecond = 5;
constexpr int kCameraFramesPerSecond = 24;

CallMedia::StreamKind kindOfPacket(uint16_t packetId)
{
    return packetId == NPL_MEDIA_VIDEO ? CallMedia::StreamKind::Video : CallMedia::StreamKind::Audio;
}

// Whether the sound output of that name is there.
bool outputExists(const std::string &name)
{
    void *records = nullptr;
    int count = 0;
    bool found = false;
    if (NPLAVAudioOutEnumerate(&records, &count) == 0 && records) {
        const auto *bytes = static_cast<const char *>(records);
        for (int i = 0; i < count && !found; ++i)
            found = name == std::string(bytes + i * NPL_DEVICE_RECORD_SIZE);
    }
    NPLAVAudioDeviceEnumerateFree(records);
    return found;
}

double planeMean(const uint8_t *plane, int stride, int width, int height)
{
    // Rows are `stride` bytes apart, which may be more than `width`; the bytes between are left
    // out. A plane without area gives 0 instead of a division by zero.
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += plane[y * stride + x];
    return width > 0 && height > 0 ? sum / (double(width) * height) : 0;
}

} // namespace

CallMedia::CallMedia() = default;

CallMedia::~CallMedia()
{
    stop();
}

void CallMedia::setDevices(const Devices &devices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only stored here. The camera and microphone names are read when they are published, the
    // speaker's by start() and whenever a member's decoder is made.
    m_devices = devices;
}

bool CallMedia::open(const ZemvoCore::MediaKeyBytes &callKey, const std::string &callId, const std::string &selfId)
{
    // A key that cannot be used still opens the call, with no sealer and no opener: outgoing
    // frames are then counted as unsealed and dropped, and incoming ones do not open. The caller
    // learns of it from the result.
    auto sealer = std::make_shared<ZemvoCore::ZemvoMediaFrameSealer>(callKey, callId, selfId);
    const bool usable = sealer->isValid();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_sealer = usable ? std::move(sealer) : nullptr;
        m_opener = usable ? std::make_unique<ZemvoCore::ZemvoMediaFrameOpener>(callKey, callId) : nullptr;
    }
    // What an earlier call received says nothing about this one.
    std::lock_guard<std::mutex> lock(m_statsMutex);
    m_stats.clear();
    m_audioReceived.clear();
    m_dropped = Dropped();
    return usable;
}

CallMedia::StartResult CallMedia::start(PopcornNetwork *network, const PopcornAddress &address,
                                       const std::string &selfId, int videoSize, bool cameraMuted)
{
    // Before the locks below: speakerMissing() takes m_mutex itself, and a std::mutex cannot be
    // taken twice by one thread.
    if (speakerMissing())
        return StartResult::SpeakerMissing;
    const QString selfUserId = QString::fromStdString(userIdFromServerIdHash(selfId));
    {
        std::lock_guard<std::mutex> lock(m_statsMutex);
        // Under the statistics lock, so that deliverLocalPreview() can read it while m_mutex is
        // held for opening the camera.
        m_selfUserId = selfUserId;
    }
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    // No open() yet, or a stop() since: nothing is published, and this is not reported as a
    // failure.
    if (!m_open)
        return StartResult::Started;
    if (m_video) {
        // Back on the hub after a reconnection: what is published goes on,
        // and the hub learns of it again, under new ids (what it still says
        // about the old ones then concerns streams that are gone).
        ++m_announcements;
        if (m_videoPublish)
            announce(StreamKind::Video);
        if (m_audioPublish)
            announce(StreamKind::Audio);
        return StartResult::Started;
    }
    m_network = network;
    m_address = address;
    m_selfId = selfId;
    m_announcements = 0;
    // A camera that does not open does not fail the call; from here on the result depends on the
    // microphone. m_video is set in either case, which is how the next start() knows a
    // reconnection.
    publishVideo(videoSize, cameraMuted);
    return publishAudio(false) ? StartResult::Started : StartResult::MicrophoneFailed;
}

// A named output that is not there fails the call before anything is
// published; "none" and the default need no check.
bool CallMedia::speakerMissing()
{
    std::string speaker;
    {
        // The name is copied so that listing the devices does not hold up send() and deliver(),
        // which need this lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        speaker = m_devices.speaker;
    }
    return !speaker.empty() && speaker != "none" && !outputExists(speaker);
}

// The hub connection's order: the camera chain, its publish node as the
// sink, then the camera started by connecting it.
void CallMedia::publishVideo(int size, bool cameraMuted)
{
    LocalPreviewSink *preview = this;
    m_video = std::make_unique<VideoSourceScene>(preview);
    m_video->InitCameraCapture(size, size, kCameraFramesPerSecond, m_devices.camera);
    // Leaves m_video without a publish node: a reconnection announces no video then, and
    // shareScreen() returns false.
    if (!m_video->isActive() || !m_video->scene())
        return;
    // The encoder's callback gets `this`. Frames that come before start() ends wait in send() for
    // m_mutex, which the caller holds.
    m_videoPublish = NPLHubVideoPublish(m_video->scene(), &CallMedia::send, this);
    m_video->setPublishSink(m_videoPublish);
    m_video->ConnectCameraToSink();
    m_video->MarkPublishing();
    m_cameraMuted = cameraMuted;
    m_video->SetVideoMuted(cameraMuted);
    announce(StreamKind::Video);
}

// False when a microphone was asked for and cannot be opened. A paused
// input sends nothing from its first packet on.
bool CallMedia::publishAudio(bool paused)
{
    // Working without a microphone is a choice, not a failure. m_audio stays empty, so
    // switchMicrophone() can publish later.
    if (m_devices.microphone == "none")
        return true;
    m_audio = std::make_unique<AudioSourceScene>();
    m_audio->InitAudioSource(48000, 1, 16, m_devices.microphone);
    if (!m_audio->isActive()) {
        m_audio.reset(); // as the hub connection does with an inactive scene
        return false;
    }
    m_audio->SetPaused(paused);
    m_audioPublish = NPLHubAudioPublish(m_audio->scene(), &CallMedia::send, this);
    NPLSceneConnectNodes(m_audio->scene(), m_audioPublish, m_audio->inputNode());
    m_audio->MarkPublishing();
    announce(StreamKind::Audio);
    return true;
}

// Tells the hub that this client publishes the stream:
// "<server ID hash>/<video | audio>/<announcement>".
void CallMedia::announce(StreamKind kind)
{
    Proto::StreamPublished published;
    // The caller holds m_mutex. For a hash "ab" the first start gives "ab/video/0", and the next
    // reconnection "ab/video/1".
    published.set_stream_id(m_selfId + (kind == StreamKind::Video ? "/video/" : "/audio/") +
                            std::to_string(m_announcements));
    published.set_type(kind == StreamKind::Video ? Proto::VIDEO : Proto::AUDIO);
    if (m_network)
        m_network->send(m_address, 0, Proto::AV_STREAM_PUBLISHED, published.SerializePartialAsString());
}

void CallMedia::stop()
{
    // Held to the end, so shareScreen(), endScreenShare() and switchMicrophone(), which use plain
    // pointers to the scenes without m_mutex, do not have one destroyed under them.
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    std::unique_ptr<VideoSourceScene> video;
    std::unique_ptr<AudioSourceScene> audio;
    std::map<std::string, std::unique_ptr<Sender>> senders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        // Moved into locals, so that the members are empty for other threads at once and the
        // destructors run after m_mutex is released. An encoder waiting in send() for this lock
        // could otherwise never finish.
        video = std::move(m_video);
        audio = std::move(m_audio);
        senders.swap(m_senders);
        m_subscriptions.clear();
        m_network = nullptr; // what encoders still send goes nowhere
        // The scenes end their encoders, which may be sending right now.
        if (video)
            video->StopPublishing();
        if (audio)
            audio->StopPublishing();
        NPLNodeRelease(m_videoPublish);
        NPLNodeRelease(m_audioPublish);
        m_videoPublish = m_audioPublish = nullptr;
        m_sealer.reset();
        m_opener.reset();
    }
    // Outside the lock: an encoder thread ending here may be in send().
    video.reset();
    audio.reset();
    senders.clear();
}

void CallMedia::send(void *self, uint16_t channel, uint16_t packetId, const uint8_t *data, uint32_t size)
{
    auto *media = static_cast<CallMedia *>(self);
    PopcornNetwork *network = nullptr;
    PopcornAddress address;
    std::shared_ptr<ZemvoCore::ZemvoMediaFrameSealer> sealer;
    {
        // Everything needed is copied out and the lock released before sealing and sending. The
        // shared pointer keeps the sealer alive when stop() resets m_sealer meanwhile.
        std::lock_guard<std::mutex> lock(media->m_mutex);
        network = media->m_network;
        address = media->m_address;
        sealer = media->m_sealer;
    }
    if (!network)
        return;
    // Never in the clear: a frame that cannot be sealed is not sent.
    std::string sealed;
    if (!sealer || !sealer->seal(packetId, data, size, &sealed)) {
        std::lock_guard<std::mutex> lock(media->m_statsMutex);
        ++media->m_dropped.unsealed;
        return;
    }
    network->send(address, channel, packetId, sealed);
}

// The stream stops taking sound while its input is swapped, and the new
// input is paused before it is linked.
bool CallMedia::switchMicrophone(const std::string &name, bool paused)
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    AudioSourceScene *audio = nullptr;
    NPLNode *publish = nullptr;
    std::string before;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = m_devices.microphone;
        m_devices.microphone = name;
        if (!m_audio) {
            // Not published yet (before the start, or a call joined
            // without sound): from now on it is, when a call runs.
            if (!m_network || name == "none" || publishAudio(paused))
                return true;
            // The device did not open: the earlier name is put back, so a later start() asks for
            // that one.
            m_devices.microphone = before;
            return false;
        }
        // Plain pointers, used after m_mutex is released; m_sceneMutex keeps their scene from
        // being destroyed by stop().
        audio = m_audio.get();
        publish = m_audioPublish;
        audio->StopPublishing();
    }
    audio->SwitchInput(name);
    // SwitchInput() returns nothing; a null input is the sign that the device did not open.
    const bool opened = audio->inputNode() != nullptr;
    if (!opened) {
        audio->SwitchInput(before);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.microphone = before;
    }
    // The pause belongs to an input node and not to the scene, so a new input has to be given it
    // again.
    audio->SetPaused(paused);
    if (NPLNode *input = audio->inputNode()) {
        NPLSceneConnectNodes(audio->scene(), publish, input);
        audio->MarkPublishing();
    }
    return opened;
}

void CallMedia::switchSpeaker(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Decoders made later read this name in deliver(); those already there are told one by one.
    m_devices.speaker = name;
    for (const auto &entry : m_senders)
        NPLHubReceiverSetSpeaker(entry.second->receiver, name.c_str());
}

void CallMedia::setMicrophonePaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_audio)
        m_audio->SetPaused(paused);
}

void CallMedia::setCameraMuted(bool muted)
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept for stats() even without a camera; publishVideo() sets it anew from the argument of
    // start().
    m_cameraMuted = muted;
    if (m_video)
        m_video->SetVideoMuted(muted);
}

void CallMedia::subscribe(const std::string &streamId, const std::string &serverIdHash, StreamKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before start() and after stop() a subscription is ignored. A stream ID already there takes
    // the new sender and kind.
    if (m_network)
        m_subscriptions[streamId] = {serverIdHash, kind};
}

// A member with nothing subscribed any more loses its decoder.
void CallMedia::unsubscribe(const std::string &streamId)
{
    std::unique_ptr<Sender> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_subscriptions.find(streamId);
        if (found == m_subscriptions.end())
            return;
        const std::string sender = found->second.sender;
        m_subscriptions.erase(found);
        bool still = false;
        // A member can have a video and an audio stream with one decoder for both: ending the
        // video keeps the decoder while the audio is subscribed.
        for (const auto &entry : m_subscriptions)
            still = still || entry.second.sender == sender;
        const auto decoder = m_senders.find(sender);
        if (!still && decoder != m_senders.end()) {
            gone = std::move(decoder->second);
            m_senders.erase(decoder);
        }
    }
    // Outside the lock: ending a decoder waits for its threads.
    gone.reset();
}

bool CallMedia::subscribedLocked(const std::string &sender, uint16_t packetId) const
{
    // The caller holds m_mutex. Both sender and kind must match: with only a member's audio
    // subscribed, that member's video packets are refused.
    const StreamKind kind = kindOfPacket(packetId);
    for (const auto &entry : m_subscriptions)
        if (entry.second.sender == sender && entry.second.kind == kind)
            return true;
    return false;
}

void CallMedia::deliverLocalPreview(NPLAVPacket *picture)
{
    QString self;
    {
        std::lock_guard<std::mutex> lock(m_statsMutex);
        self = m_selfUserId;
    }
    CallParticipantsFeed::deliverPicture(self, picture);
}

// The hub connection's order: the screen chain at 5 pictures a second,
// linked to the publish sink (which stops the camera), then started.
bool CallMedia::shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows)
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    VideoSourceScene *video = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The publish node is required, not just the scene, because the screen takes over the sink
        // the camera fed.
        if (m_videoPublish)
            video = m_video.get();
    }
    if (!video)
        return false;
    video->InitScreenCapture(kScreenShareFramesPerSecond, id, isWindow, ownWindows);
    video->ConnectScreenToSink();
    video->ResumeCapture();
    return true;
}

void CallMedia::endScreenShare()
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    VideoSourceScene *video = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        video = m_video.get();
    }
    if (!video)
        return;
    video->EndScreenCapture();
    video->ConnectCameraToSink();
}

void CallMedia::deliver(uint16_t packetId, const uint8_t *data, int32_t size)
{
    std::string senderId;
    const uint8_t *media = nullptr;
    size_t mediaSize = 0;
    // A packet that is empty or cannot be taken apart is dropped without being counted.
    if (size <= 0 || !npl::decodeRelayedMedia(data, size_t(size), &senderId, &media, &mediaSize))
        return;
    // Held through the delivery, so unsubscribe() or stop() cannot take the decoder away in
    // between.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_network)
        return;
    std::vector<uint8_t> plain;
    if (!openLocked(senderId, packetId, media, mediaSize, &plain))
        return;
    // Reached only by a frame that opened, so unknown senders get no decoder. The first frame of a
    // member finds an empty entry and makes its decoder with the current speaker.
    std::unique_ptr<Sender> &sender = m_senders[senderId];
    if (!sender) {
        sender = std::make_unique<Sender>();
        sender->media = this;
        sender->id = senderId;
        sender->userId = QString::fromStdString(userIdFromServerIdHash(senderId));
        sender->receiver = NPLHubReceiverCreate(m_devices.speaker.c_str(), &CallMedia::onFrame, sender.get());
    }
    if (packetId == NPL_MEDIA_AUDIO) {
        // In a block of its own: onFrame() takes this lock for a decoded picture, so it must be
        // free before the delivery below.
        std::lock_guard<std::mutex> statsLock(m_statsMutex);
        ++m_audioReceived[senderId];
    }
    NPLHubReceiverDeliver(sender->receiver, packetId, plain.data(), uint32_t(plain.size()));
}

bool CallMedia::sealField(uint16_t messageType, const std::string &plain, std::string *sealed)
{
    std::shared_ptr<ZemvoCore::ZemvoMediaFrameSealer> sealer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sealer = m_sealer;
    }
    // False when no call is open or its key cannot be used; the message type takes the place of
    // the packet ID.
    return sealer && sealer->seal(messageType, reinterpret_cast<const uint8_t *>(plain.data()), plain.size(), sealed);
}

bool CallMedia::openField(const std::string &senderId, uint16_t messageType, const std::string &sealed,
                          std::string *plain)
{
    std::vector<uint8_t> opened;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Needs no subscription, unlike openLocked(), and a failure is not counted. `plain` is
        // then left as it was.
        if (!m_opener || m_opener->open(senderId, messageType, reinterpret_cast<const uint8_t *>(sealed.data()),
                                        sealed.size(), &opened) != ZemvoCore::ZemvoMediaFrameOpener::Result::Opened)
            return false;
    }
    plain->assign(opened.begin(), opened.end());
    return true;
}

// The plain frame of a subscribed sender's sealed one; what does not open
// is counted by its reason and dropped.
bool CallMedia::openLocked(const std::string &senderId, uint16_t packetId, const uint8_t *frame, size_t size,
                           std::vector<uint8_t> *plain)
{
    using Result = ZemvoCore::ZemvoMediaFrameOpener::Result;
    // Checked first, so a frame of a stream that is not subscribed never reaches the opener.
    const bool known = subscribedLocked(senderId, packetId);
    const Result result = known && m_opener ? m_opener->open(senderId, packetId, frame, size, plain)
                                            : Result::Unopened;
    if (result == Result::Opened)
        return true;
    std::lock_guard<std::mutex> statsLock(m_statsMutex);
    // Asked before the result, which is Unopened for an unknown sender too.
    if (!known)
        ++m_dropped.unknownSender;
    else if (result == Result::Replayed)
        ++m_dropped.replayed;
    else
        ++m_dropped.unopened;
    return false;
}

// On a decoder's thread.
void CallMedia::onFrame(void *senderPointer, NPLAVPacket *frame)
{
    auto *sender = static_cast<Sender *>(senderPointer);
    uint8_t *planes[3];
    int strides[3], width = 0, height = 0;
    if (NPLAVPacketGetVideoPlanes(frame, planes, strides, &width, &height) != 0)
        return;
    Received measured;
    measured.width = width;
    measured.height = height;
    measured.y = planeMean(planes[0], strides[0], width, height);
    // The colour planes have half the width and height, rounded up: a 5 x 3 picture has colour
    // planes of 3 x 2.
    measured.u = planeMean(planes[1], strides[1], (width + 1) / 2, (height + 1) / 2);
    measured.v = planeMean(planes[2], strides[2], (width + 1) / 2, (height + 1) / 2);
    CallMedia *media = sender->media;
    {
        std::lock_guard<std::mutex> lock(media->m_statsMutex);
        Received &entry = media->m_stats[sender->id];
        measured.frames = entry.frames + 1;
        entry = measured;
    }
    CallParticipantsFeed::deliverPicture(sender->userId, frame);
}

QJsonObject CallMedia::stats()
{
    bool publishingVideo = false, publishingAudio = false, cameraMuted = false;
    QJsonArray subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publishingVideo = m_video && m_video->isPublishing();
        publishingAudio = m_audio && m_audio->isPublishing();
        cameraMuted = m_cameraMuted;
        for (const auto &entry : m_subscriptions)
            subscriptions.append(QString::fromStdString(entry.first));
    }
    QJsonArray senders;
    std::lock_guard<std::mutex> lock(m_statsMutex);
    for (const auto &[id, received] : m_stats)
        senders.append(QJsonObject{{"sender", QString::fromStdString(id)},
                                   {"frames", received.frames},
                                   {"width", received.width},
                                   {"height", received.height},
                                   {"y", received.y},
                                   {"u", received.u},
                                   {"v", received.v},
                                   {"audioPackets", m_audioReceived.count(id) ? m_audioReceived.at(id) : 0}});
    // Members heard but not yet seen have no entry in m_stats, so they are added here with 0
    // frames and no size.
    for (const auto &[id, packets] : m_audioReceived)
        if (!m_stats.count(id))
            senders.append(QJsonObject{{"sender", QString::fromStdString(id)}, {"frames", 0}, {"audioPackets", packets}});
    const QJsonObject dropped{{"unopened", m_dropped.unopened},
                              {"replayed", m_dropped.replayed},
                              {"unknownSender", m_dropped.unknownSender},
                              {"unsealed", m_dropped.unsealed}};
    return {{"publishingVideo", publishingVideo},
            {"publishingAudio", publishingAudio},
            {"cameraMuted", cameraMuted},
            {"subscriptions", subscriptions},
            {"mediaObjects", double(NPLMediaLiveObjects())},
            {"received", senders},
            {"mediaDropped", dropped}};
}
