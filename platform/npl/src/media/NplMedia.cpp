// The C interface of the media side over the scene, node, packet and
// receiver classes beside it.
#include "npl/NPLMedia.h"

#include "NplAVFormat.h"
#include "NplAVPacket.h"
#include "NplCaptureNode.h"
#include "NplCropNode.h"
#include "NplHubReceiver.h"
#include "NplPacketMonitorNode.h"
#include "NplParams.h"
#include "NplPublishNode.h"
#include "NplPullerNode.h"
#include "NplScene.h"
#include "NplScreenCaptureNode.h"
#include "NplSourceNode.h"
#include "NplVideoConverterNode.h"
#include "NplVideoResizerNode.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace npl {

std::atomic<int64_t> &mediaLiveObjects()
{
    static std::atomic<int64_t> count{0};
    return count;
}

} // namespace npl

namespace {

std::string text(const char *value)
{
    return value ? std::string(value) : std::string();
}

// "excludedWindows": window ids ended by the largest 64-bit value.
std::vector<uint64_t> excludedWindows(const NPLParam *params)
{
    std::vector<uint64_t> windows;
    const auto list = npl::findParam(params, "excludedWindows");
    const auto *ids = list ? reinterpret_cast<const int64_t *>(intptr_t(*list)) : nullptr;
    for (; ids && *ids != std::numeric_limits<int64_t>::max(); ++ids)
        windows.push_back(uint64_t(*ids));
    return windows;
}

const NPLAVFormat *formatParam(const NPLParam *params, const char *name)
{
    const auto value = npl::findParam(params, name);
    return value ? reinterpret_cast<const NPLAVFormat *>(intptr_t(*value)) : nullptr;
}

NPLNode *createScreenCapture(const NPLParam *params)
{
    const auto window = npl::findParam(params, "windowID");
    const auto screen = npl::findParam(params, "screenID");
    if (!window && !screen)
        return nullptr;
    return new NplScreenCaptureNode(screen.value_or(0), window ? uint64_t(*window) : 0, excludedWindows(params));
}

NPLNode *createNode(const std::string &kind, const NPLParam *params)
{
    if (kind == "Crop") {
        const int width = int(npl::paramInt(params, "width", 0)), height = int(npl::paramInt(params, "height", 0));
        return width > 0 && height > 0 ? new NplCropNode(width, height) : nullptr;
    }
    if (kind == "VideoConverter")
        return formatParam(params, "outputFormat") ? new NplVideoConverterNode : nullptr;
    if (kind == "VideoResizer") {
        const int width = int(npl::paramInt(params, "maxWidth", 0));
        const int height = int(npl::paramInt(params, "maxHeight", 0));
        return width > 0 && height > 0 ? new NplVideoResizerNode(width, height) : nullptr;
    }
    if (kind == "PacketMonitor") {
        const auto callback = npl::findParam(params, "callback");
        if (!callback)
            return nullptr;
        auto *userData = reinterpret_cast<void *>(intptr_t(npl::paramInt(params, "userData", 0)));
        return new NplPacketMonitorNode(reinterpret_cast<NPLMonitorCallback>(intptr_t(*callback)), userData);
    }
    if (kind == "Puller")
        return new NplPullerNode(int(npl::paramInt(params, "period", 0)));
    if (kind == "ScreenCapture")
        return createScreenCapture(params);
    return nullptr;
}

} // namespace

extern "C" {

NPLScene *NPLSceneCreate(int)
{
    return new NPLScene;
}

int NPLSceneAddNode(NPLScene *scene, NPLNode *node)
{
    return scene ? scene->add(node) : -1;
}

int NPLSceneAppendNode(NPLScene *scene, NPLNode *node, int)
{
    return scene ? scene->append(node) : -1;
}

int NPLSceneConnectNodes(NPLScene *scene, NPLNode *sink, NPLNode *from)
{
    return scene ? scene->connect(sink, from) : -1;
}

int NPLSceneRemoveNode(NPLScene *scene, NPLNode *node)
{
    return scene ? scene->remove(node) : -1;
}

void NPLSceneDestroy(NPLScene *scene)
{
    delete scene;
}

NPLNode *NPLNodeCreate(const char *kind, int, const NPLParam *params)
{
    return kind ? createNode(kind, params) : nullptr;
}

void NPLNodeRelease(NPLNode *node)
{
    if (node)
        node->release();
}

int NPLNodeRaiseEvent(NPLNode *node, int event, int64_t value)
{
    return node ? node->raiseEvent(event, value) : -1;
}

int NPLNodePause(NPLNode *node)
{
    if (!node)
        return -1;
    node->setPaused(true);
    return 0;
}

int NPLNodeUnpause(NPLNode *node)
{
    if (!node)
        return -1;
    node->setPaused(false);
    return 0;
}

int NPLNodeSetProperty(NPLNode *node, const char *name, const void *value, int length)
{
    return node && name ? node->setProperty(name, value, length) : -1;
}

NPLNode *NPLAVCameraCreate(const char *cameraName, const char *subtype, int width, int height, int framesPerSecond)
{
    if (subtype && std::strcmp(subtype, "YUV420P") != 0)
        return nullptr;
    return NplCaptureNode::createCamera(text(cameraName), width, height, framesPerSecond);
}

NPLNode *NPLAVAudioInCreate(const char *deviceName, int sampleRate, int channels, int bufferSize)
{
    return NplCaptureNode::createAudioIn(text(deviceName), sampleRate, channels, bufferSize);
}

NPLNode *NPLAVSourceCreate(void)
{
    return new NplSourceNode;
}

int NPLAVSourceSetFormat(NPLNode *source, const NPLAVFormat *format)
{
    auto *plain = dynamic_cast<NplSourceNode *>(source);
    if (!plain || !format)
        return -1;
    plain->setFormat(*format);
    return 0;
}

int NPLAVSourcePushPacket(NPLNode *source, NPLAVPacket *packet)
{
    auto *plain = dynamic_cast<NplSourceNode *>(source);
    if (!plain || !packet)
        return -1;
    plain->push(packet);
    return 0;
}

NPLAVFormat *NPLAVFormatCreate(const NPLParam *params)
{
    return new NPLAVFormat(NPLAVFormat::fromParams(params));
}

int NPLAVFormatGetVideoFormatInfo(const NPLAVFormat *format, NPLAVVideoFormatInfo *info)
{
    if (!format || !info || format->type != NPL_FORMAT_VIDEO)
        return -1;
    info->width = format->width;
    info->height = format->height;
    return 0;
}

void NPLAVFormatDestroy(NPLAVFormat *format)
{
    delete format;
}

NPLAVPacket *NPLAVPacketCreateVideo(const char *subtype, int width, int height)
{
    const std::string kind = text(subtype);
    if (kind == "YUV420P")
        return NPLAVPacket::createI420(width, height);
    if (kind == "BGRA")
        return NPLAVPacket::createBGRA(width, height);
    return nullptr;
}

NPLAVPacket *NPLAVPacketCreateAudio(int sampleRate, int channels, const int16_t *samples, int frames)
{
    return NPLAVPacket::createAudio(sampleRate, channels, samples, frames);
}

int NPLAVPacketGetVideoPlanes(const NPLAVPacket *packet, uint8_t *planes[3], int strides[3], int *width, int *height)
{
    if (!packet || packet->kind == NPLAVPacket::Kind::Audio)
        return -1;
    auto *writable = const_cast<NPLAVPacket *>(packet);
    const int count = packet->kind == NPLAVPacket::Kind::I420 ? 3 : 1;
    for (int i = 0; i < 3; ++i) {
        if (planes)
            planes[i] = i < count ? writable->plane(i) : nullptr;
        if (strides)
            strides[i] = i < count ? packet->strides[i] : 0;
    }
    if (width)
        *width = packet->width;
    if (height)
        *height = packet->height;
    return 0;
}

int NPLAVPacketGetAudio(const NPLAVPacket *packet, const int16_t **samples, int *frames, int *sampleRate,
                        int *channels)
{
    if (!packet || packet->kind != NPLAVPacket::Kind::Audio)
        return -1;
    if (samples)
        *samples = reinterpret_cast<const int16_t *>(packet->data.data());
    if (frames)
        *frames = packet->frames;
    if (sampleRate)
        *sampleRate = packet->sampleRate;
    if (channels)
        *channels = packet->channels;
    return 0;
}

NPLAVPacket *NPLAVPacketRetain(NPLAVPacket *packet)
{
    return packet ? packet->retain() : nullptr;
}

void NPLAVPacketRelease(NPLAVPacket *packet)
{
    if (packet)
        packet->release();
}

NPLNode *NPLHubVideoPublish(NPLScene *scene, NPLHubSendCallback send, void *user)
{
    if (!scene || !send)
        return nullptr;
    NPLNode *node = new NplPublishNode(NplPublishNode::Media::Video, send, user);
    scene->adopt(node);
    return node;
}

NPLNode *NPLHubAudioPublish(NPLScene *scene, NPLHubSendCallback send, void *user)
{
    if (!scene || !send)
        return nullptr;
    NPLNode *node = new NplPublishNode(NplPublishNode::Media::Audio, send, user);
    scene->adopt(node);
    return node;
}

NPLHubReceiver *NPLHubReceiverCreate(const char *speakerDevice, NPLVideoFrameCallback onFrame, void *user)
{
    return new NPLHubReceiver(text(speakerDevice), onFrame, user);
}

int NPLHubReceiverDeliver(NPLHubReceiver *receiver, uint16_t packetId, const uint8_t *data, uint32_t size)
{
    return receiver ? receiver->deliver(packetId, data, size) : -1;
}

int NPLHubReceiverSetSpeaker(NPLHubReceiver *receiver, const char *speakerDevice)
{
    if (!receiver)
        return -1;
    receiver->setSpeaker(text(speakerDevice));
    return 0;
}

void NPLHubReceiverDestroy(NPLHubReceiver *receiver)
{
    delete receiver;
}

int64_t NPLMediaLiveObjects(void)
{
    return npl::mediaLiveObjects().load();
}

} // extern "C"
