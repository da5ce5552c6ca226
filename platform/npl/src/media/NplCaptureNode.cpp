/*
 * Captures camera pictures or microphone sound through a GStreamer pipeline and emits them as
 * packets. The create functions turn a device name into a pipeline description plus one property
 * to set on its source element, then start it once to prove that the device opens. A camera is
 * stopped again after that and runs between start and stop events, while sound keeps running from
 * creation. Each sample from the pipeline reaches onSample, which converts it and passes it on.
 * One mutex keeps starting and stopping from overlapping.
 */
#include "NplCaptureNode.h"

#include "NplAVPacket.h"

#include "NplGstFrames.h"

#include <cstdlib>
#include <filesystem>

namespace {

const char kTestCamera[] = "test:";
const char kV4l2Camera[] = "v4l2:";

std::string firstVideoDevice()
{
    // Device numbers can have gaps, so a missing one does not end the search.
    for (int i = 0; i < 64; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        if (std::filesystem::exists(path))
            return path;
    }
    return {};
}

} // namespace

NplCaptureNode::NplCaptureNode(Media media, std::string description, std::string element, std::string property,
                               std::string value)
    : NPLNode(media == Media::Video ? "Camera" : "AudioIn"), m_media(media), m_description(std::move(description)),
      m_element(std::move(element)), m_property(std::move(property)), m_value(std::move(value))
{
}

NplCaptureNode::~NplCaptureNode()
{
    // Stops the pipeline while the members still exist, since its sample callback uses this
    // object.
    shutdown();
}

std::string NplCaptureNode::generatedCameraName()
{
    const char *value = std::getenv("ZEMVO_TEST_CAMERA");
    const std::string pattern = value ? value : "";
    // An unset variable, or a pattern with anything but lower-case letters, digits and hyphens,
    // gives no generated camera.
    if (pattern.empty() || pattern.size() > 32)
        return {};
    for (const char c : pattern)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return {};
    return kTestCamera + pattern;
}

// An empty name is the first camera listed: a V4L2 device, else the
// generated one.
NplCaptureNode *NplCaptureNode::createCamera(const std::string &asked, int width, int height, int framesPerSecond)
{
    if (width <= 0 || height <= 0 || framesPerSecond <= 0)
        return nullptr;
    // The generated camera is used only when no name was asked for and no device exists. An empty
    // name with a device present stays empty and is filled in below.
    const std::string name = asked.empty() && firstVideoDevice().empty() ? generatedCameraName() : asked;
    std::string source, property, value;
    if (name.rfind(kTestCamera, 0) == 0) {
        source = "videotestsrc is-live=true";
        property = "pattern";
        // sizeof counts the terminator, so 1 is taken off: "test:ball" gives "ball".
        value = name.substr(sizeof kTestCamera - 1);
    } else {
        source = "v4l2src";
        property = "device";
        // The prefix is optional: "v4l2:/dev/video0" and "/dev/video0" name the same device.
        value = name.rfind(kV4l2Camera, 0) == 0 ? name.substr(sizeof kV4l2Camera - 1) : name;
        if (value.empty())
            value = firstVideoDevice();
        // Checked before a pipeline is built, so a missing device fails early; the generated
        // camera never gets here.
        if (value.empty() || !std::filesystem::exists(value))
            return nullptr;
    }
    // The camera's own shape is kept and the middle taken by the crop
    // after it; here it is only scaled to cover the asked size. The
    // pictures are BT.601 at every size, as the call window paints them
    // (left open, sizes from 720 lines up would come as BT.709).
    const std::string description = source + " name=capture ! videoconvert ! videoscale ! videorate ! "
                                    "video/x-raw,format=I420,colorimetry=bt601,width=" + std::to_string(width) +
                                    ",height=" + std::to_string(height) + ",framerate=" +
                                    std::to_string(framesPerSecond) + "/1 ! appsink name=sink max-buffers=2 drop=true";
    auto *node = new NplCaptureNode(Media::Video, description, "capture", property, value);
    // Opening once shows that the device is there; it runs when started.
    if (!node->play()) {
        node->release();
        return nullptr;
    }
    // Frees the device until NPL_NODE_START calls play again.
    node->shutdown();
    return node;
}

NplCaptureNode *NplCaptureNode::createAudioIn(const std::string &device, int sampleRate, int channels,
                                              int bufferSize)
{
    if (sampleRate <= 0 || channels <= 0 || bufferSize <= 0)
        return nullptr;
    // Inputs may be named with the sound back end in front.
    const std::string backend = "PortAudio:";
    const std::string name = device.rfind(backend, 0) == 0 ? device.substr(backend.size()) : device;
    // The length of one block. With 480 frames at 48000 Hz it is 0.01 s, which gives a
    // latency-time of 10000 and a buffer-time of 40000 microseconds, room for four blocks.
    const double blockSeconds = double(bufferSize) / sampleRate;
    // Unlike the camera's, this sink sets no buffer limit and no dropping, so sound blocks queue
    // up when the reader is slow.
    const std::string description =
        "pulsesrc name=capture buffer-time=" + std::to_string(int64_t(blockSeconds * 4e6)) +
        " latency-time=" + std::to_string(int64_t(blockSeconds * 1e6)) +
        " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=" +
        std::to_string(sampleRate) + ",channels=" + std::to_string(channels) + " ! appsink name=sink";
    // An empty name leaves the property empty too, so play sets nothing and pulsesrc uses its
    // default source.
    auto *node = new NplCaptureNode(Media::Audio, description, "capture", name.empty() ? "" : "device", name);
    if (!node->play()) {
        node->release();
        return nullptr;
    }
    return node;
}

bool NplCaptureNode::play()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second start event while running succeeds and changes nothing.
    if (m_pipeline.running())
        return true;
    // Built paused first so the device can be named before it opens.
    return m_pipeline.start(m_description, [this](GstSample *sample) { onSample(sample); },
                            [this](GstElement *pipeline) {
                                if (m_property.empty())
                                    return;
                                // The lookup returns a new reference, which must be dropped after
                                // use. Setting the value as a property keeps the device name out
                                // of the description text, where spaces or "!" would be parsed.
                                if (GstElement *capture = gst_bin_get_by_name(GST_BIN(pipeline), m_element.c_str())) {
                                    gst_util_set_object_arg(G_OBJECT(capture), m_property.c_str(), m_value.c_str());
                                    gst_object_unref(capture);
                                }
                            });
}

int NplCaptureNode::raiseEvent(int event, int64_t value)
{
    NPLNode::raiseEvent(event, value);
    // Sound runs from its creation until shutdown, so start and stop events reach only the base
    // class.
    if (m_media == Media::Audio)
        return 0;
    if (event == NPL_NODE_START)
        return play() ? 0 : -1;
    if (event == NPL_NODE_STOP)
        shutdown();
    return 0;
}

void NplCaptureNode::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pipeline.stop();
}

void NplCaptureNode::onSample(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer || !caps)
        return;
    if (m_media == Media::Audio) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        GstStructure *s = gst_caps_get_structure(caps, 0);
        int rate = 0, channels = 0;
        gst_structure_get_int(s, "rate", &rate);
        gst_structure_get_int(s, "channels", &channels);
        // Counts whole frames across all channels: 1920 bytes of 16-bit stereo are 480 frames.
        // Caps without a channel count give 0 channels, for which createAudio returns null and
        // nothing is emitted.
        const int frames = channels > 0 ? int(map.size / (sizeof(int16_t) * size_t(channels))) : 0;
        npl::PacketRef packet(
            NPLAVPacket::createAudio(rate, channels, reinterpret_cast<const int16_t *>(map.data), frames));
        // The samples have been copied into the packet by now, so the buffer can be unmapped
        // before the packet is emitted.
        gst_buffer_unmap(buffer, &map);
        if (packet)
            emit(packet.get());
        return;
    }
    // Owns the packet only until this method returns, so a receiver that keeps it longer must
    // retain it.
    npl::PacketRef packet(npl::packetFromVideoSample(sample));
    if (packet)
        emit(packet.get());
}
