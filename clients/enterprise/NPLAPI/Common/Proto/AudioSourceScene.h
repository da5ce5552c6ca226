#pragma once

#include "LockedFlag.h"

#include <npl/NPLMedia.h>

#include <cstdint>
#include <string>

// The outgoing sound of a call: one scene holding the microphone input.
// The input pushes its packets on its own thread, so the scene needs no
// packet pump of its own.
class AudioSourceScene
{
public:
    AudioSourceScene();
    ~AudioSourceScene();
    AudioSourceScene(const AudioSourceScene &) = delete;
    AudioSourceScene &operator=(const AudioSourceScene &) = delete;

    void InitAudioSource(int sampleRate, int channels, int bitsPerSample, const std::string &deviceName);
    void SwitchInput(const std::string &deviceName);
    void SetPaused(bool pause);
    void MarkPublishing() { m_publishing.set(true); }
    void StopPublishing() { m_publishing.set(false); }
    void Stop();

    bool isActive() const { return m_active.get(); }
    bool isPublishing() const { return m_publishing.get(); }
    NPLScene *scene();
    NPLNode *inputNode();

private:

    NPLLock *m_lock;
    NPLScene *m_scene = nullptr;
    NPLNode *m_input = nullptr;
    LockedFlag m_publishing;
    LockedFlag m_active;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 0;
    int32_t m_bufferSize = 512;
    int32_t m_bitsPerSample = 0;
};
