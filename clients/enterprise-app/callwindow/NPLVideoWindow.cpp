/*
 * Shows one user's call video, either through an attached YUV item or through a painter-based
 * surface of its own. grabAndShowFrame reads the stored frame from the model and hands it to the
 * YUV item if one is set, else to the surface. The surface exists only when software rendering was
 * on at construction, so its users check for null first. Size changes reported by the surface come
 * back as the implicit size and the aspect ratio.
 */
#include "NPLVideoWindow.h"

#include "I420Layout.h"
#include "NPLVideoSurface.h"
#include "VideoFrameReader.h"
#include "VideoModel.h"
#include "VideoPreferences.h"
#include "YuvVideoItem.h"

#include <libyuv/convert.h>

namespace {

bool ratioChanged(float next, float current)
{
    // The tolerance is relative, one part in 100000 of the larger ratio: 1.33333 and 1.33334 count
    // as equal, 1.3333 and 1.3334 do not.
    return qAbs(next - current) > qMax(qAbs(next), qAbs(current)) / 100000.0f;
}

bool quarterTurned(qreal rotation)
{
    // The remainder keeps its sign, so -90 becomes 270 and counts as turned. Every angle other
    // than 0 and 180 does, even 45.
    int degrees = qRound(rotation) % 360;
    if (degrees < 0)
        degrees += 360;
    return degrees != 0 && degrees != 180;
}

} // namespace

NPLVideoWindow::NPLVideoWindow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // The painted picture is the item's own size in device pixels and is
    // drawn one texel to one pixel, so sampling it smoothly only costs time
    // (much of it with software OpenGL); the video itself is scaled into it
    // by the surface's painter with smooth transformation.
    setSmooth(false);
    if (!VideoPreferences::softwareRendering())
        return;
    // The surface is a QObject child of this item and is deleted with it.
    videoSurface = new NPLVideoSurface(this);
    connect(videoSurface, &QAbstractVideoSurface::nativeResolutionChanged, this, &NPLVideoWindow::updateImplicitSize);
    connect(videoSurface, &NPLVideoSurface::dimensionsChanged, this, &NPLVideoWindow::calculateAspectRatio);
}

NPLVideoWindow::~NPLVideoWindow() = default;

void NPLVideoWindow::setMirrored(bool value)
{
    mirrored = value;
    if (videoSurface)
        videoSurface->setMirrored(value);
    emit mirroredChanged(value);
}

VideoModel *NPLVideoWindow::videoModel() const
{
    return model.data();
}

void NPLVideoWindow::setVideoModel(VideoModel *value)
{
    model = value;
    emit videoModelChanged();
}

void NPLVideoWindow::setVideoWindow(QQuickItem *vw)
{
    // Any other kind of item, or null, is ignored and the present one stays.
    auto *item = qobject_cast<YuvVideoItem *>(vw);
    if (!item)
        return;
    yuvItem = item;
    // The window takes over the item's implicit size as it changes.
    connect(item, &QQuickItem::implicitWidthChanged, this, [this, item] { setImplicitWidth(item->implicitWidth()); });
    connect(item, &QQuickItem::implicitHeightChanged, this,
            [this, item] { setImplicitHeight(item->implicitHeight()); });
}

void NPLVideoWindow::setVideoWindowId(const QString &identifier)
{
    if (yuvItem)
        yuvItem->setVideoWindowId(identifier);
}

void NPLVideoWindow::clear()
{
    if (yuvItem)
        yuvItem->clear();
    if (videoSurface)
        videoSurface->clear();
}

void NPLVideoWindow::removeVideoWindow()
{
    clear();
    emit removeCallItem();
}

void NPLVideoWindow::updateImplicitSize()
{
    if (!videoSurface)
        return;
    const QSize size = videoSurface->nativeResolution();
    setImplicitSize(size.width(), size.height());
}

void NPLVideoWindow::calculateAspectRatio(int width, int height)
{
    float next = 1.0f;
    // A 640x480 picture gives 1.33 upright and 0.75 when turned by 90 degrees.
    if (width > 0 && height > 0)
        next = quarterTurned(rotation()) ? float(height) / float(width) : float(width) / float(height);
    if (!ratioChanged(next, ratio))
        return;
    ratio = next;
    emit aspectRatioChanged();
}

void NPLVideoWindow::grabAndShowFrame(const QString &viewUserId)
{
    if (!model)
        return;
    // The read lock is held while the planes are converted or copied.
    const VideoFrameReader reader(*model, viewUserId);
    const StoredVideoFrame &frame = reader.frame();
    // Without a stored picture the view is cleared, so the last one does not linger.
    if (!reader.hasFrame() || !frame.y.data()) {
        clear();
        return;
    }
    if (yuvItem)
        showOnItem(frame);
    else if (videoSurface)
        showOnSurface(frame);
}

// The YUV item paints I420 only: RGB32 frames are converted first, so it
// never uploads the empty chroma planes of an RGB32 frame.
void NPLVideoWindow::showOnItem(const StoredVideoFrame &frame)
{
    yuvItem->setRotation(frame.angle);
    if (frame.type == VideoModel::I420Frame) {
        yuvItem->setFrame(frame.y.data(), frame.u.data(), frame.v.data(), frame.y.stride, frame.u.stride,
                          frame.v.stride, frame.width, frame.height);
        return;
    }
    if (frame.type != VideoModel::RGB32Frame)
        return;
    // For RGB32 the stored width counts bytes, four to a pixel: 2560 means 640 pixels.
    const I420Layout layout(frame.width / 4, frame.height);
    if (layout.width() == 0)
        return;
    const int chromaStride = layout.chromaWidth();
    const size_t lumaBytes = size_t(layout.width()) * size_t(layout.height());
    const size_t chromaBytes = size_t(chromaStride) * size_t(layout.chromaHeight());
    // One buffer holds the three planes in a row without padding. For 640x480 that is 307200 + 2 *
    // 76800 = 460800 bytes.
    converted.resize(lumaBytes + 2 * chromaBytes);
    quint8 *y = converted.data();
    quint8 *u = y + lumaBytes;
    quint8 *v = u + chromaBytes;
    libyuv::ARGBToI420(frame.y.data(), frame.y.stride, y, layout.width(), u, chromaStride, v, chromaStride,
                       layout.width(), layout.height());
    // The three pointers lie inside `converted`, which the next RGB32 frame overwrites.
    yuvItem->setFrame(y, u, v, layout.width(), chromaStride, chromaStride, layout.width(), layout.height());
}

void NPLVideoWindow::showOnSurface(const StoredVideoFrame &frame)
{
    if (frame.type == VideoModel::RGB32Frame) {
        // Must have happened before the repaint, as paintFrame draws nothing while the surface is
        // hidden.
        videoSurface->reveal();
        videoSurface->presentRgb32Frame(frame.y.data(), frame.y.stride, frame.width / 4, frame.height, frame.angle);
    } else if (frame.type == VideoModel::I420Frame) {
        videoSurface->reveal();
        videoSurface->presentI420Frame(frame.y.data(), frame.u.data(), frame.v.data(), quint32(frame.y.stride),
                                       quint32(frame.u.stride), quint32(frame.v.stride), frame.width, frame.height,
                                       frame.width, frame.height);
    }
}

void NPLVideoWindow::paint(QPainter *painter)
{
    const VideoPreferences *prefs = VideoPreferences::current();
    setRenderTarget(prefs && prefs->fboVideoPaint() ? FramebufferObject : Image);
    // Painting is left to the surface only when preferences exist and hardware acceleration is
    // off; otherwise this item draws nothing.
    if (prefs && !prefs->hardwareAcceleratedVideoCall() && videoSurface)
        videoSurface->paintFrame(painter);
}
