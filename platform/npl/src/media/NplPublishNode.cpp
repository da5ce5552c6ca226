/*
 * Runs each fitting packet through a GStreamer encoder and hands the encoded bytes to the send
 * callback. consume holds the mutex while it starts the encoder if needed and pushes a buffer; the
 * results come back through onEncoded. shutdown sets m_closed under the same mutex, so a later
 * packet cannot start the encoder again.
 */
#include "NplPublishNode.h"

#include "NplAVPacket.h"

#include "NplGstFrames.h"

#include <string>

NplPublishNode::NplPublishNode(Media media, NPLHubSendCallback send, void *user)
    : NPLNode(media == Media::Video ? "HubVideoPublish" : "HubAudioPublish"), m_media(media), m_send(send),
      m_user(user)
{
}

NplPublishNode::~NplPublishNode()
{
    shutdown();
}

void NplPublishNode::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_encoder.stop();
}

void NplPublishNode::consume(NPLAVPacket *packet)
{
    const bool fits = m_media == Media::Video ? packet->kind == NPLAVPacket::Kind::I420
                                              : packet->kind == NPLAVPacket::Kind::Audio;
    // A packet of the other kind is dropped; this node passes nothing on.
    if (!fits)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || !ensureEncoder(packet))
        return;
    if (GstBuffer *buffer = toBuffer(packet))
        m_encoder.push(buffer);
}

// A new picture size starts a new encoder: its first packet is a key
// frame, which is what a receiver needs to follow the change.
bool NplPublishNode::ensureEncoder(const NPLAVPacket *packet)
{
    // Going from 640x480 to 1280x720, for example, stops the encoder here, and the code below
    // starts one with the new size in its caps.
    if (m_media == Media::Video && (packet->width != m_width || packet->height != m_height))
        m_encoder.stop();
    if (m_encoder.running())
        return true;
    std::string description;
    if (m_media == Media::Video) {
        m_width = packet->width;
        m_height = packet->height;
        // The frame rate 0/1 means a variable rate, as pictures are stamped on arrival. A key
        // frame comes at least every 12 frames, so a receiver that lost data can recover soon.
        description = "appsrc name=src is-live=true format=time do-timestamp=true "
                      "caps=video/x-raw,format=I420,width=" + std::to_string(m_width) +
                      ",height=" + std::to_string(m_height) +
                      ",framerate=0/1 ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=12 "
                      "target-bitrate=1000000 error-resilient=1 ! appsink name=sink";
    } else {
        // The input caps follow the packet that starts the encoder; the converter and resampler
        // bring it to 48 kHz mono, in Opus frames of 20 ms.
        description = "appsrc name=src is-live=true format=time do-timestamp=true "
                      "caps=audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(packet->sampleRate) +
                      ",channels=" + std::to_string(packet->channels) +
                      " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                      "opusenc frame-size=20 ! appsink name=sink";
    }
    return m_encoder.start(description, [this](GstSample *sample) { onEncoded(sample); });
}

GstBuffer *NplPublishNode::toBuffer(const NPLAVPacket *packet) const
{
    if (m_media == Media::Audio)
        return gst_buffer_new_memdup(packet->data.data(), packet->data.size());
    return npl::bufferFromVideoPacket(packet);
}

void NplPublishNode::onEncoded(GstSample *sample)
{
    // Takes no lock and reads only const members. The sample keeps ownership of the buffer, so it
    // is not released here.
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    // The mapped bytes are valid only until the unmap below, so the callback must copy what it
    // wants to keep.
    if (m_send && map.size)
        m_send(m_user, NPL_MEDIA_CHANNEL, m_media == Media::Video ? NPL_MEDIA_VIDEO : NPL_MEDIA_AUDIO, map.data,
               uint32_t(map.size));
    gst_buffer_unmap(buffer, &map);
}
