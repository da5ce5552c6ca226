/*
 * Takes frames on the GUI thread, copies them into the shared YuvPlanes and schedules a repaint,
 * which leads the scene graph to call updatePaintNode(). That method builds one textured quad
 * whose material reads the same planes. setFrame() and clear() hold the planes' mutex only while
 * they write, then update the properties and emit the signals.
 */
#include "YuvVideoItem.h"

#include "CallWindowLog.h"
#include "I420Layout.h"
#include "YUVShader.h"
#include "YuvPlanes.h"

#include <QSGGeometryNode>

YuvVideoItem::YuvVideoItem(QQuickItem *parent)
    : QQuickItem(parent), planes(std::make_shared<YuvPlanes>())
{
    setFlag(ItemHasContents);
    connect(this, &QQuickItem::rotationChanged, this, &YuvVideoItem::calculateAspectRatio);
}

YuvVideoItem::~YuvVideoItem() = default;

void YuvVideoItem::setFrameCount(int count)
{
    if (count == frames)
        return;
    frames = count;
    emit frameCountChanged();
}

void YuvVideoItem::setFrame(const quint8 *y, const quint8 *u, const quint8 *v, int yStride, int uStride,
                            int vStride, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The upload reads a full row of each plane at its stride: a stride
    // shorter than the row would read past the copied planes.
    if (!I420Layout(width, height).fitsStrides(quint32(qMax(yStride, 0)), quint32(qMax(uStride, 0)),
                                               quint32(qMax(vStride, 0)))) {
        qCDebug(lcCallWindow) << "[VV YUV] frame ignored, strides too small" << yStride << uStride << vStride << width;
        return;
    }
    // Compared before the fields are overwritten. Both start at 1, so a first 640x480 frame counts
    // as a new size.
    const bool newSize = width != frameWidth || height != frameHeight;
    frameWidth = width;
    frameHeight = height;
    {
        // The inner scope releases the mutex before any signal goes out, so a slot may lock the
        // planes itself.
        QMutexLocker lock(&planes->mutex());
        planes->copyFrameLocked(y, u, v, yStride, uStride, vStride, width, height);
    }
    scheduleRepaint();
    setHasVideo(true);
    calculateAspectRatio();
    setFrameCount(frames + 1);
    if (newSize)
        emit dimensionsChanged(width, height);
}

void YuvVideoItem::clear()
{
    {
        QMutexLocker lock(&planes->mutex());
        planes->fillPlaceholderLocked();
    }
    calculateAspectRatio();
    setHasVideo(false);
    scheduleRepaint();
}

void YuvVideoItem::calculateAspectRatio()
{
    const float next = frameWidth > 0 && frameHeight > 0 ? float(frameWidth) / float(frameHeight) : 1.0f;
    // The tolerance is relative: going from 1920x1080 to 1280x720 stays silent, while 640x480
    // (1.333 after 1.778) signals.
    if (qAbs(next - ratio) <= qMax(qAbs(next), qAbs(ratio)) / 100000.0f)
        return;
    ratio = next;
    emit aspectRatioChanged();
}

void YuvVideoItem::setHasVideo(bool value)
{
    if (videoShown == value)
        return;
    videoShown = value;
    emit hasVideoChanged();
}

void YuvVideoItem::scheduleRepaint()
{
    // Queued, so update() runs from the event loop of the item's thread, not inside the caller.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

QSGNode *YuvVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4, 0,
                                         QSGGeometry::UnsignedShortType);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(YUVShader::createMaterial(planes));
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // Done on each call, since the item may have been resized since the last one.
    QSGGeometry::updateTexturedRectGeometry(node->geometry(), boundingRect(), QRectF(0, 0, 1, 1));
    // A new frame changes the plane bytes but not the material pointer, so the material has to be
    // marked too.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
