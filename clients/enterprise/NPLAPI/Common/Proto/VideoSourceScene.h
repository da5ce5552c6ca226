#pragma once

#include "LockedFlag.h"

#include <npl/NPLMedia.h>

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class LocalPreviewSink;

// The outgoing video of a call: the camera chain (camera, or a plain
// source when none opens; crop; converter; monitor for the self-view) or
// the screen chain (capture, puller, converter, resizer), one of them
// linked to the node the hub returned when the stream was published.
//
// Threads: the hub connection's threads call everything, under the scene
// lock; the monitor callback comes on a media thread and takes only the
// preview mutex. The capture nodes push pictures on their own threads, so
// the scene needs no packet pump of its own.
class VideoSourceScene
{
public:
    enum Mode { None = 0, Camera = 1, Screen = 2 };

    explicit VideoSourceScene(LocalPreviewSink *preview = nullptr);
    ~VideoSourceScene();
    VideoSourceScene(const VideoSourceScene &) = delete;
    VideoSourceScene &operator=(const VideoSourceScene &) = delete;

    void InitCameraCapture(int width, int height, int frameRate, const std::string &deviceName);
    // `ownWindows`: native ids of the program's windows; INT64_MAX is
    // skipped.
    void InitScreenCapture(int frameRate, int64_t id, bool isWindow, const std::vector<int64_t> &ownWindows);
    void RemoveCameraNodes();
    void RemoveScreenNodes();
    void DestroyScene();
    void ConnectCameraToSink();
    void ConnectScreenToSink();
    void EndScreenCapture();
    void ResumeCapture();
    NPLNode *OutputNode();
    void SetVideoMuted(bool mute);
    void MarkPublishing() { m_publishing.set(true); }
    void StopPublishing() { m_publishing.set(false); }

    // Set by the hub connection under the scene lock: the node that
    // publishing returned (the scene does not own it).
    void setPublishSink(NPLNode *sink);
    NPLLock *lock() const { return m_lock; }

    Mode mode();
    bool isActive() const { return m_active.get(); }
    bool isPublishing() const { return m_publishing.get(); }
    NPLScene *scene();
    int reportedWidth() const { return m_formatWidth; }
    int reportedHeight() const { return m_formatHeight; }

private:
    static void monitorCallback(void *userData, int event, NPLAVPacket *packet, const NPLAVFormat *format);
    void EnsureScene();
    bool appendCameraNode(NPLNode *node, const char *createError, const char *addError);
    void useSourceInsteadOfCamera();
    void removeChain(std::vector<NPLNode *> &chain);

    LocalPreviewSink *const m_preview;
    NPLLock *m_lock;
    std::vector<NPLNode *> m_cameraChain;
    std::vector<NPLNode *> m_screenChain;
    NPLScene *m_scene = nullptr;
    NPLNode *m_publishSink = nullptr;
    Mode m_mode = None;
    std::string m_deviceName;
    NPLNode *m_cameraNode = nullptr;
    NPLNode *m_screenCaptureNode = nullptr;
    LockedFlag m_publishing;
    LockedFlag m_active;
    int32_t m_width = 0;
    int32_t m_height = 0;
    QMutex m_previewMutex;
    bool m_previewOn = false; // guarded by m_previewMutex
    // The last picture size the monitor saw (its callback writes them).
    std::atomic<int> m_formatWidth{0};
    std::atomic<int> m_formatHeight{0};
};
