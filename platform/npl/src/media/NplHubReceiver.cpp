#include "NplHubReceiver.h"

#include "NplAVPacket.h"
#include "NplGstFrames.h"


NPLHubReceiver::NPLHubReceiver(std::string speaker, NPLVideoFrameCallback onFrame, void *user)
    : m_onFrame(onFrame), m_user(user), m_speaker(std::move(speaker))
{
}

NPLHubReceiver::~NPLHubReceiver()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_video.stop();
    m_audio.stop();
}

int NPLHubReceiver::deliver(uint16_t packetId, const uint8_t *data, uint32_t size)
{
    if (!data || !size)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (packetId == NPL_MEDIA_VIDEO) {
        // Bit 0 of a VP8 frame's first byte is clear on a key frame.
        m_keyFrameSeen = m_keyFrameSeen || (data[0] & 1) == 0;
        if (!m_keyFrameSeen || !ensureVideo())
            return -1;
        return m_video.push(gst_buffer_new_memdup(data, size)) ? 0 : -1;
    }
    if (packetId == NPL_MEDIA_AUDIO) {
        if (!ensureAudio())
            return -1;
        return m_audio.push(gst_buffer_new_memdup(data, size)) ? 0 : -1;
    }
    return -1;
}

void NPLHubReceiver::setSpeaker(std::string speaker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (speaker == m_speaker)
        return;
    m_speaker = std::move(speaker);
    m_audio.stop();
}

bool NPLHubReceiver::ensureVideo()
{
    if (m_video.running())
        return true;
    return m_video.start("appsrc name=src is-live=true format=time do-timestamp=true caps=video/x-vp8 ! vp8dec ! "
                         "videoconvert ! video/x-raw,format=I420 ! appsink name=sink",
                         [this](GstSample *sample) { onPicture(sample); });
}

bool NPLHubReceiver::ensureAudio()
{
    if (m_audio.running())
        return true;
    const bool discard = m_speaker == "none";
    const std::string speaker = m_speaker;
    const std::string sink = discard ? "fakesink" : "pulsesink name=out";
    return m_audio.start("appsrc name=src is-live=true format=time do-timestamp=true "
                         "caps=audio/x-opus,channel-mapping-family=0,channels=1,rate=48000 ! opusdec ! "
                         "audioconvert ! audioresample ! " + sink,
                         {}, [speaker, discard](GstElement *pipeline) {
                             if (discard || speaker.empty())
                                 return;
                             if (GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out")) {
                                 g_object_set(out, "device", speaker.c_str(), nullptr);
                                 gst_object_unref(out);
                             }
                         });
}

void NPLHubReceiver::onPicture(GstSample *sample)
{
    npl::PacketRef picture(npl::packetFromVideoSample(sample));
    if (picture && m_onFrame)
        m_onFrame(m_user, picture.get());
}
