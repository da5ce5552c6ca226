/*
 * Opens a microphone as an input node inside a scene and keeps both behind one lock.
 * InitAudioSource() must succeed first: it stores the sample rate and channels that SwitchInput()
 * opens the next device with, and SwitchInput() and SetPaused() do nothing without an input. The
 * lock has to be re-entrant, because InitAudioSource() calls Stop() while holding it.
 */
#include "AudioSourceScene.h"

#include "NPLLockHeld.h"
#include "PopcornLog.h"

AudioSourceScene::AudioSourceScene() : m_lock(NPLLockCreate()) {}

AudioSourceScene::~AudioSourceScene()
{
    Stop();
    NPLLockDestroy(m_lock);
}

NPLScene *AudioSourceScene::scene()
{
    NPLLockHeld held(m_lock);
    return m_scene;
}

NPLNode *AudioSourceScene::inputNode()
{
    NPLLockHeld held(m_lock);
    return m_input;
}

void AudioSourceScene::InitAudioSource(int sampleRate, int channels, int bitsPerSample, const std::string &deviceName)
{
    NPLLockHeld held(m_lock);
    if (m_input)
        Stop();
    m_scene = NPLSceneCreate(0);
    NPLNode *input = NPLAVAudioInCreate(deviceName.c_str(), sampleRate, channels, m_bufferSize);
    if (!input) {
        qCCritical(lcPopcorn) << "[VV AS] failed to create audio source!";
        return;
    }
    qCDebug(lcPopcorn) << "[VV AS] initialized audio source on device " << QString::fromStdString(deviceName);
    m_active.set(true);
    m_input = input;
    NPLSceneAddNode(m_scene, input);
    // m_input is used after this release, so the code relies on the scene's own hold on the node.
    // The pointer is good only while the node is in the scene.
    NPLNodeRelease(input);
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_bitsPerSample = bitsPerSample;
}

void AudioSourceScene::SwitchInput(const std::string &deviceName)
{
    qCInfo(lcPopcorn) << "[VV AS] switch input" << QString::fromStdString(deviceName);
    NPLLockHeld held(m_lock);
    if (!m_input || !m_scene)
        return;
    if (NPLSceneRemoveNode(m_scene, m_input) != 0)
        qCCritical(lcPopcorn) << "[VV AS] Couldn't remove node";
    const std::string name = "PortAudio:" + deviceName;
    m_input = NPLAVAudioInCreate(name.c_str(), m_sampleRate, m_channels, m_bufferSize);
    if (!m_input) {
        qCCritical(lcPopcorn) << "[VV AS] Couldn't create source";
        return;
    }
    if (NPLSceneAddNode(m_scene, m_input) != 0)
        qCCritical(lcPopcorn) << "[VV AS] Couldn't add node";
    NPLNodeRelease(m_input);
}

void AudioSourceScene::SetPaused(bool pause)
{
    NPLLockHeld held(m_lock);
    if (!m_input)
        return;
    if (pause)
        NPLNodePause(m_input);
    else
        NPLNodeUnpause(m_input);
}

void AudioSourceScene::Stop()
{
    NPLLockHeld held(m_lock);
    m_active.set(false);
    m_input = nullptr;
    // A second call finds no scene and destroys nothing, so the destructor may follow an earlier
    // Stop().
    if (m_scene)
        NPLSceneDestroy(m_scene);
    m_scene = nullptr;
}
