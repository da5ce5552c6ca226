/*
 * Builds the node chains that feed a call's published video, links one to the publish sink and
 * takes them down again. In both chains the front node is the capture node that gets the START and
 * STOP events, and the back node is the output that is connected to the sink. An Init call builds
 * a chain, setPublishSink supplies the target, and a Connect call joins them and starts capture;
 * Connect needs both earlier steps. The methods nest while holding m_lock (an Init call runs a
 * Remove call), so that lock has to be recursive.
 */
#include "VideoSourceScene.h"

#include "LocalPreviewSink.h"
#include "NPLLockHeld.h"
#include "PopcornLog.h"

#include <QMutexLocker>

#include <cstdio>
#include <limits>

namespace {

// End mark of the excluded window list, which is passed as a bare pointer without a count.
constexpr int64_t kEndOfWindows = std::numeric_limits<int64_t>::max();

// NPLParam values are integers, so strings, formats and callbacks travel as the number of their
// address. What is pointed to must still exist when the node or format is created.
int64_t pointerValue(const void *pointer)
{
    return int64_t(reinterpret_cast<intptr_t>(pointer));
}

// The I420 format the chains produce; a size of 0 leaves it open.
NPLAVFormat *yuvFormat(int width, int height)
{
    // Each parameter list ends with a null name. The width alone picks the list: yuvFormat(0, 0)
    // uses the one without a size. The caller owns the result and hands it to NPLAVFormatDestroy.
    const NPLParam params[] = {{"type", NPL_FORMAT_VIDEO},
                               {"subtype", pointerValue("YUV420P")},
                               {"width", width},
                               {"height", height},
                               {nullptr, 0}};
    const NPLParam sizeless[] = {{"type", NPL_FORMAT_VIDEO}, {"subtype", pointerValue("YUV420P")}, {nullptr, 0}};
    return NPLAVFormatCreate(width > 0 ? params : sizeless);
}

} // namespace

VideoSourceScene::VideoSourceScene(LocalPreviewSink *preview)
    : m_preview(preview), m_lock(NPLLockCreate())
{
}

VideoSourceScene::~VideoSourceScene()
{
    // Nodes go before the scene, since removing them needs m_scene. The inner block ends before
    // NPLLockDestroy so that the guard lets go of the lock while it still exists.
    m_active.set(false);
    {
        NPLLockHeld held(m_lock);
        RemoveCameraNodes();
        RemoveScreenNodes();
        DestroyScene();
    }
    NPLLockDestroy(m_lock);
}

void VideoSourceScene::EnsureScene()
{
    // Runs under the caller's lock. DestroyScene sets m_scene to null, so the next Init call gets
    // a fresh scene here.
    if (!m_scene)
        m_scene = NPLSceneCreate(0);
}

VideoSourceScene::Mode VideoSourceScene::mode()
{
    NPLLockHeld held(m_lock);
    return m_mode;
}

NPLScene *VideoSourceScene::scene()
{
    NPLLockHeld held(m_lock);
    return m_scene;
}

void VideoSourceScene::setPublishSink(NPLNode *sink)
{
    NPLLockHeld held(m_lock);
    m_publishSink = sink;
}

// Appends one node of the camera chain; false (after the logs) when it
// could not be made or added.
bool VideoSourceScene::appendCameraNode(NPLNode *node, const char *createError, const char *addError)
{
    // Lets the caller pass NPLNodeCreate's result straight in: a null node is logged and refused
    // before it reaches the chain.
    if (!node) {
        qCCritical(lcPopcorn) << createError;
        return false;
    }
    // The pointer is stored before the add and stays there if the add fails. InitCameraCapture
    // then calls DestroyScene, which empties the chain without touching its entries. After the
    // release below, the chain relies on the scene to keep the node alive.
    m_cameraChain.push_back(node);
    const int added = NPLSceneAppendNode(m_scene, node, 0);
    NPLNodeRelease(node);
    if (added != 0) {
        qCCritical(lcPopcorn) << addError;
        return false;
    }
    return true;
}

void VideoSourceScene::InitCameraCapture(int width, int height, int frameRate, const std::string &deviceName)
{
    NPLLockHeld held(m_lock);
    // A repeated call for the same device keeps the chain as it is, even if size or frame rate
    // differ. Another device name rebuilds it.
    if (m_cameraNode && deviceName == m_deviceName)
        return;
    if (!m_cameraChain.empty())
        RemoveCameraNodes();
    EnsureScene();
    // Stored before the camera is opened, because useSourceInsteadOfCamera takes its size from
    // these fields.
    m_width = width;
    m_height = height;
    if (deviceName.empty())
        qCInfo(lcPopcorn) << "[VV VS] InitCameraCapture: Creating camera for default device";
    NPLNode *camera = NPLAVCameraCreate(deviceName.empty() ? nullptr : deviceName.c_str(), "YUV420P", width,
                                        height, frameRate);
    if (!camera) {
        qCCritical(lcPopcorn) << "[VV VS] Error: camera creation failed";
        useSourceInsteadOfCamera();
        return;
    }
    m_cameraChain.push_back(camera);
    m_cameraNode = camera;
    m_deviceName = deviceName;
    const int added = NPLSceneAddNode(m_scene, camera);
    NPLNodeRelease(camera);
    bool built = added == 0;
    if (!built)
        qCCritical(lcPopcorn) << "[VV VS] Error: camera cannot be added to scene";
    const NPLParam crop[] = {{"width", width}, {"height", height}, {nullptr, 0}};
    built = built && appendCameraNode(NPLNodeCreate("Crop", 0, crop), "[VV VS] Error: crop creation failed",
                                      "[VV VS] Error: crop cannot be added to scene");
    if (built) {
        // The converter's parameters hold only the address of this format, so it is destroyed
        // after the node has been created.
        NPLAVFormat *format = yuvFormat(width, height);
        const NPLParam converter[] = {{"outputFormat", pointerValue(format)}, {nullptr, 0}};
        built = appendCameraNode(NPLNodeCreate("VideoConverter", 0, converter),
                                 "[VV VS] Error: video converter creation failed",
                                 "[VV VS] Error: video converter cannot be added to scene");
        NPLAVFormatDestroy(format);
    }
    // The monitor is appended last and so becomes the chain's output. It gets `this` as a raw
    // pointer, so the object must outlive the node's callbacks.
    const NPLParam monitor[] = {{"callback", pointerValue(reinterpret_cast<void *>(&monitorCallback))},
                                {"userData", pointerValue(this)},
                                {nullptr, 0}};
    built = built && appendCameraNode(NPLNodeCreate("PacketMonitor", 0, monitor),
                                      "[VV VS] Error: preview creation failed",
                                      "[VV VS] Error: preview cannot be added to scene");
    // One failed step skips the later ones through `built`, and the whole scene goes, not just the
    // camera nodes.
    if (!built) {
        DestroyScene();
        return;
    }
    m_mode = Camera;
    if (m_scene && m_cameraChain.back())
        m_active.set(true);
}

// No camera: a plain source of the asked size stands in, so the stream
// can still be published.
void VideoSourceScene::useSourceInsteadOfCamera()
{
    // The source also takes the place of m_cameraNode, so SetVideoMuted and ResumeCapture act on
    // it. It is the chain's only node, both front and back; with no monitor behind it, no
    // self-view pictures come from it.
    NPLNode *source = NPLAVSourceCreate();
    m_cameraNode = source;
    m_cameraChain.push_back(source);
    NPLAVFormat *format = yuvFormat(m_width, m_height);
    NPLAVSourceSetFormat(source, format);
    NPLAVFormatDestroy(format);
    const int added = NPLSceneAddNode(m_scene, source);
    NPLNodeRelease(source);
    if (added != 0) {
        qCCritical(lcPopcorn) << "[VV VS] Error: source cannot be added to scene";
        DestroyScene();
        return;
    }
    m_mode = Camera;
    if (m_scene && m_cameraChain.back())
        m_active.set(true);
}

void VideoSourceScene::InitScreenCapture(int frameRate, int64_t id, bool isWindow,
                                         const std::vector<int64_t> &ownWindows)
{
    NPLLockHeld held(m_lock);
    if (!m_screenChain.empty())
        RemoveScreenNodes();
    EnsureScene();
    if (!m_scene)
        return;
    std::vector<int64_t> excluded;
    // An end mark inside the input would cut the list short, so it is filtered out and added once
    // at the end: {5, INT64_MAX, 7} becomes {5, 7, INT64_MAX}.
    for (int64_t window : ownWindows)
        if (window != kEndOfWindows)
            excluded.push_back(window);
    excluded.push_back(kEndOfWindows);
    std::vector<NPLParam> capture;
    if (isWindow) {
        capture.push_back({"windowID", id});
    } else {
        capture.push_back({"screenID", id});
        // Only a whole-screen capture takes exclusions. The parameter points into `excluded`,
        // which must not change or go away before NPLNodeCreate has run.
        if (!ownWindows.empty())
            capture.push_back({"excludedWindows", pointerValue(excluded.data())});
    }
    capture.push_back({nullptr, 0});
    NPLNode *screen = NPLNodeCreate("ScreenCapture", 0, capture.data());
    m_screenCaptureNode = screen;
    m_screenChain.push_back(screen);
    NPLSceneAddNode(m_scene, screen);
    NPLNodeRelease(screen);

    const auto appendScreenNode = [this](NPLNode *node) {
        m_screenChain.push_back(node);
        NPLSceneAppendNode(m_scene, node, 0);
        NPLNodeRelease(node);
    };
    // Integer division: 15 frames give a period of 66, 30 give 33. frameRate must not be 0, and
    // above 1000 the period becomes 0.
    const NPLParam puller[] = {{"period", 1000 / frameRate}, {nullptr, 0}};
    appendScreenNode(NPLNodeCreate("Puller", 0, puller));
    // Converter and resizer share this format without a size, so it is destroyed only after both
    // exist.
    NPLAVFormat *format = yuvFormat(0, 0);
    const NPLParam converter[] = {{"outputFormat", pointerValue(format)}, {nullptr, 0}};
    appendScreenNode(NPLNodeCreate("VideoConverter", 0, converter));
    const NPLParam resizer[] = {
        {"outputFormat", pointerValue(format)}, {"maxWidth", 2050}, {"maxHeight", 1550}, {nullptr, 0}};
    appendScreenNode(NPLNodeCreate("VideoResizer", 0, resizer));
    NPLAVFormatDestroy(format);
    m_mode = Screen;
    if (m_screenChain.back())
        m_active.set(true);
}

void VideoSourceScene::removeChain(std::vector<NPLNode *> &chain)
{
    // The flag drops before the first node leaves, so isActive() does not report a chain that is
    // half gone. The mode becomes None whichever chain is removed; Init and Connect calls set it
    // again.
    m_active.set(false);
    for (NPLNode *node : chain)
        if (node && m_scene)
            NPLSceneRemoveNode(m_scene, node);
    chain.clear();
    m_mode = None;
}

void VideoSourceScene::RemoveCameraNodes()
{
    NPLLockHeld held(m_lock);
    removeChain(m_cameraChain);
    m_cameraNode = nullptr;
}

void VideoSourceScene::RemoveScreenNodes()
{
    NPLLockHeld held(m_lock);
    removeChain(m_screenChain);
    m_screenCaptureNode = nullptr;
}

void VideoSourceScene::DestroyScene()
{
    // The chains and capture pointers are emptied along with the scene, as the code holds no
    // references of its own to those nodes. Without a scene it only clears, so it may be called
    // twice.
    NPLLockHeld held(m_lock);
    if (m_scene)
        NPLSceneDestroy(m_scene);
    m_scene = nullptr;
    m_cameraNode = nullptr;
    m_screenCaptureNode = nullptr;
    m_cameraChain.clear();
    m_screenChain.clear();
}

void VideoSourceScene::ConnectCameraToSink()
{
    // Does nothing until both a chain and a sink exist. The link is made before START, so the
    // first pictures already have somewhere to go.
    NPLLockHeld held(m_lock);
    if (m_cameraChain.empty() || !m_cameraChain.back() || !m_publishSink)
        return;
    NPLSceneConnectNodes(m_scene, m_publishSink, m_cameraChain.back());
    NPLNodeRaiseEvent(m_cameraChain.front(), NPL_NODE_START, 0);
    m_mode = Camera;
}

void VideoSourceScene::ConnectScreenToSink()
{
    NPLLockHeld held(m_lock);
    if (m_screenChain.empty() || !m_screenChain.back() || !m_publishSink) {
        std::printf("Error: screen sharing nodes are not ready\n");
        std::fflush(stdout);
        return;
    }
    NPLSceneConnectNodes(m_scene, m_publishSink, m_screenChain.back());
    NPLNodeRaiseEvent(m_screenChain.front(), NPL_NODE_START, 0);
    // The camera is stopped but its chain stays built, so ConnectCameraToSink can start it again
    // without a new InitCameraCapture.
    if (!m_cameraChain.empty())
        NPLNodeRaiseEvent(m_cameraChain.front(), NPL_NODE_STOP, 0);
    m_mode = Screen;
}

void VideoSourceScene::EndScreenCapture()
{
    // Only stops the capture node; the chain and the mode stay until RemoveScreenNodes.
    NPLLockHeld held(m_lock);
    if (!m_screenChain.empty())
        NPLNodeRaiseEvent(m_screenChain.front(), NPL_NODE_STOP, 0);
}

void VideoSourceScene::ResumeCapture()
{
    NPLLockHeld held(m_lock);
    // The screen node takes precedence while it exists; RemoveScreenNodes nulls it, and the camera
    // is used again.
    NPLNodeUnpause(m_screenCaptureNode ? m_screenCaptureNode : m_cameraNode);
}

NPLNode *VideoSourceScene::OutputNode()
{
    NPLLockHeld held(m_lock);
    // Both chains can exist at once, so the mode decides whose last node is returned. Mode None or
    // an empty chain gives null.
    if (m_mode == Camera && !m_cameraChain.empty())
        return m_cameraChain.back();
    if (m_mode == Screen && !m_screenChain.empty())
        return m_screenChain.back();
    return nullptr;
}

void VideoSourceScene::SetVideoMuted(bool mute)
{
    NPLLockHeld held(m_lock);
    {
        // Taken inside the scene lock, while monitorCallback takes this mutex alone, so the two
        // are not locked in opposite orders. m_previewOn starts false: the self-view stays dark
        // until the first SetVideoMuted(false).
        QMutexLocker locker(&m_previewMutex);
        m_previewOn = !mute;
    }
    if (m_cameraNode) {
        const uint8_t value = mute ? 1 : 0;
        NPLNodeSetProperty(m_cameraNode, "mute", &value, 1);
    }
}

void VideoSourceScene::monitorCallback(void *userData, int event, NPLAVPacket *packet, const NPLAVFormat *format)
{
    auto *self = static_cast<VideoSourceScene *>(userData);
    if (event == NPL_MONITOR_FORMAT) {
        NPLAVVideoFormatInfo info;
        if (NPLAVFormatGetVideoFormatInfo(format, &info) == 0) {
            self->m_formatWidth = info.width;
            self->m_formatHeight = info.height;
        }
    } else if (event == NPL_MONITOR_FRAME) {
        // The flag is copied and the mutex released before delivery, so SetVideoMuted need not
        // wait for the preview sink. A picture already past this check can still arrive just after
        // muting.
        bool on = false;
        {
            QMutexLocker locker(&self->m_previewMutex);
            on = self->m_previewOn;
        }
        if (on && self->m_preview)
            self->m_preview->deliverLocalPreview(packet);
    }
}
