#include "CallMedia.h"

#include "PopcornNetwork.h"

#include <npl/NplFrame.h>

#include <QJsonArray>

// One other member's decoder and what its pictures are measured into.
struct CallMedia::Sender
{
    CallMedia *media = nullptr;
    std::string id;
    NPLHubReceiver *receiver = nullptr;

    ~Sender() { NPLHubReceiverDestroy(receiver); }
};

namespace {

constexpr int kScreenShareFramesPerSecond = 5;

double planeMean(const uint8_t *plane, int stride, int width, int height)
{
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
    m_devices = devices;
}

void CallMedia::open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    // What an earlier call received says nothing about this one.
    std::lock_guard<std::mutex> lock(m_statsMutex);
    m_stats.clear();
    m_audioReceived.clear();
}

void CallMedia::start(PopcornNetwork *network, const PopcornAddress &address)
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || m_video)
        return;
    m_network = network;
    m_address = address;
    publishVideo();
    publishAudio();
}

// The hub connection's order: the camera chain, its publish node as the
// sink, then the camera started by connecting it.
void CallMedia::publishVideo()
{
    LocalPreviewSink *preview = this;
    m_video = std::make_unique<VideoSourceScene>(preview);
    m_video->InitCameraCapture(360, 360, 24, m_devices.camera);
    if (!m_video->isActive() || !m_video->scene())
        return;
    m_videoPublish = NPLHubVideoPublish(m_video->scene(), &CallMedia::send, this);
    m_video->setPublishSink(m_videoPublish);
    m_video->ConnectCameraToSink();
    m_video->MarkPublishing();
    m_video->SetVideoMuted(false);
}

void CallMedia::publishAudio()
{
    if (m_devices.microphone == "none")
        return;
    m_audio = std::make_unique<AudioSourceScene>();
    m_audio->InitAudioSource(48000, 1, 16, m_devices.microphone);
    if (!m_audio->isActive()) {
        m_audio.reset(); // as the hub connection does with an inactive scene
        return;
    }
    m_audioPublish = NPLHubAudioPublish(m_audio->scene(), &CallMedia::send, this);
    NPLSceneConnectNodes(m_audio->scene(), m_audioPublish, m_audio->inputNode());
    m_audio->MarkPublishing();
}

void CallMedia::stop()
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    std::unique_ptr<VideoSourceScene> video;
    std::unique_ptr<AudioSourceScene> audio;
    std::map<std::string, std::unique_ptr<Sender>> senders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        video = std::move(m_video);
        audio = std::move(m_audio);
        senders.swap(m_senders);
        m_network = nullptr; // what encoders still send goes nowhere
        // The scenes end their encoders, which may be sending right now.
        if (video)
            video->StopPublishing();
        if (audio)
            audio->StopPublishing();
        NPLNodeRelease(m_videoPublish);
        NPLNodeRelease(m_audioPublish);
        m_videoPublish = m_audioPublish = nullptr;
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
    {
        std::lock_guard<std::mutex> lock(media->m_mutex);
        network = media->m_network;
        address = media->m_address;
    }
    if (network)
        network->send(address, channel, packetId, std::string(reinterpret_cast<const char *>(data), size));
}

void CallMedia::setMicrophonePaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_audio)
        m_audio->SetPaused(paused);
}

// The hub connection's order: the screen chain at 5 pictures a second,
// linked to the publish sink (which stops the camera), then started.
bool CallMedia::shareScreen(int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows)
{
    std::lock_guard<std::mutex> sceneLock(m_sceneMutex);
    VideoSourceScene *video = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
    if (size <= 0 || !npl::decodeRelayedMedia(data, size_t(size), &senderId, &media, &mediaSize))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_network)
        return;
    std::unique_ptr<Sender> &sender = m_senders[senderId];
    if (!sender) {
        sender = std::make_unique<Sender>();
        sender->media = this;
        sender->id = senderId;
        sender->receiver = NPLHubReceiverCreate(m_devices.speaker.c_str(), &CallMedia::onFrame, sender.get());
    }
    if (packetId == NPL_MEDIA_AUDIO) {
        std::lock_guard<std::mutex> statsLock(m_statsMutex);
        ++m_audioReceived[senderId];
    }
    NPLHubReceiverDeliver(sender->receiver, packetId, media, uint32_t(mediaSize));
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
    measured.u = planeMean(planes[1], strides[1], (width + 1) / 2, (height + 1) / 2);
    measured.v = planeMean(planes[2], strides[2], (width + 1) / 2, (height + 1) / 2);
    CallMedia *media = sender->media;
    std::lock_guard<std::mutex> lock(media->m_statsMutex);
    Received &entry = media->m_stats[sender->id];
    measured.frames = entry.frames + 1;
    entry = measured;
}

QJsonObject CallMedia::stats()
{
    bool publishingVideo = false, publishingAudio = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publishingVideo = m_video && m_video->isPublishing();
        publishingAudio = m_audio && m_audio->isPublishing();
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
    for (const auto &[id, packets] : m_audioReceived)
        if (!m_stats.count(id))
            senders.append(QJsonObject{{"sender", QString::fromStdString(id)}, {"frames", 0}, {"audioPackets", packets}});
    return {{"publishingVideo", publishingVideo},
            {"publishingAudio", publishingAudio},
            {"mediaObjects", double(NPLMediaLiveObjects())},
            {"received", senders}};
}
