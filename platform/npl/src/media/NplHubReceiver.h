// The media of one sender as it comes from the hub: VP8 pictures decoded
// to I420 for a callback, Opus sound decoded and played on an output
// device ("none" throws it away). Each decoder starts with the first packet
// of its kind; pictures wait for a key frame.
#pragma once

#include "npl/NPLMedia.h"

#include "NplGstPipeline.h"
#include "NplMediaCount.h"

#include <mutex>
#include <string>

struct NPLHubReceiver
{
    NPLHubReceiver(std::string speaker, NPLVideoFrameCallback onFrame, void *user);
    ~NPLHubReceiver();

    int deliver(uint16_t packetId, const uint8_t *data, uint32_t size);
    // The sound's decoder ends; the next sound packet starts it on the new
    // output.
    void setSpeaker(std::string speaker);

private:
    bool ensureVideo();
    bool ensureAudio();
    void onPicture(GstSample *sample);

    const NPLVideoFrameCallback m_onFrame;
    void *const m_user;
    std::mutex m_mutex;
    std::string m_speaker; // guarded by m_mutex
    npl::GstPipeline m_video; // guarded by m_mutex, like the two below
    npl::GstPipeline m_audio;
    bool m_keyFrameSeen = false;
    npl::MediaCounted m_counted;
};
