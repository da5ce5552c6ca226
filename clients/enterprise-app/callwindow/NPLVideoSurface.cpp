/*
 * Keeps one RGB32 frame, fills it from incoming pictures and paints it on request. Both present
 * functions write into currentFrame under the mutex, release it and emit presentFrame; that leads
 * through slotPresentFrame and present to an update of the item. The item's later paint calls
 * paintFrame, which starts the surface if needed and draws the frame turned, mirrored and fitted.
 * Nothing is drawn before reveal has been called.
 */
#include "NPLVideoSurface.h"

#include "CallWindowLog.h"
#include "I420Layout.h"
#include "VideoPreferences.h"

#include <QCoreApplication>
#include <QPainter>
#include <QQuickItem>
#include <QVideoSurfaceFormat>

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>

namespace {

// Lower bound for both sides of the black frame that clear makes, which also covers clearing
// before the first picture.
const int minimumClearedSize = 180;

QVideoFrame blackFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return QVideoFrame(image);
}

// The part of a frame an area of `content` pixels fills: centred, or the
// whole extent when the content size is outside 1..extent.
QPair<int, int> contentSpan(int extent, int content)
{
    if (content < 1 || content > extent)
        return {0, extent};
    // An extent of 640 with 480 pixels of content gives an offset of 80 and a length of 480.
    return {(extent - content) / 2, content};
}

} // namespace

NPLVideoSurface::NPLVideoSurface(QQuickItem *item)
    : QAbstractVideoSurface(item), item(item)
{
    qRegisterMetaType<QVideoFrame>("QVideoFrame");
    // On a single thread this slot runs inside the emit and locks the mutex, which is not
    // recursive. presentFrame must therefore be emitted only after the mutex is released.
    connect(this, &NPLVideoSurface::presentFrame, this, &NPLVideoSurface::slotPresentFrame);
}

QList<QVideoFrame::PixelFormat> NPLVideoSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType handleType) const
{
    if (handleType == QAbstractVideoBuffer::NoHandle)
        return {QVideoFrame::Format_RGB32};
    return {};
}

bool NPLVideoSurface::start(const QVideoSurfaceFormat &format)
{
    const QImage::Format wanted = QVideoFrame::imageFormatFromPixelFormat(format.pixelFormat());
    if (wanted == QImage::Format_Invalid || format.frameSize().isEmpty())
        return false;
    QAbstractVideoSurface::start(format);
    imageFormat = wanted;
    // A changed size makes the base class emit nativeResolutionChanged, from which the video
    // window takes its implicit size.
    setNativeResolution(format.sizeHint());
    return true;
}

void NPLVideoSurface::stop()
{
    currentFrame = QVideoFrame();
    imageFormat = QImage::Format_Invalid;
    QAbstractVideoSurface::stop();
}

bool NPLVideoSurface::ensureFrameLocked(int width, int height)
{
    // The frame is reused while the size stays the same. After clear has enlarged a 160x120 frame
    // to 180x180, the next 160x120 picture counts as a resize again.
    if (!needsNewBuffer && currentFrame.width() == width && currentFrame.height() == height)
        return false;
    currentFrame = blackFrame(width, height);
    needsNewBuffer = false;
    return true;
}

void NPLVideoSurface::presentRgb32Frame(const quint8 *pixels, int bytesPerRow, int width, int height, int angle)
{
    if (width <= 0 || height <= 0)
        return;
    bool resized;
    {
        QMutexLocker lock(&mutex);
        resized = ensureFrameLocked(width, height);
        if (resized) {
            lastWidth = width;
            lastHeight = height;
            lastBytesPerLine = bytesPerRow;
        }
        if (pixels && bytesPerRow > 0 && currentFrame.map(QAbstractVideoBuffer::WriteOnly)) {
            const int rows = qMin(height, currentFrame.height());
            // The smallest of the three keeps the copy inside both the source row and the target
            // row. A 640 pixel picture with only 1280 bytes per row gets 1280 bytes copied, not
            // 2560.
            const int rowBytes = std::min({width * 4, currentFrame.width() * 4, bytesPerRow});
            for (int row = 0; row < rows; ++row)
                std::memcpy(currentFrame.bits() + qsizetype(row) * currentFrame.bytesPerLine(),
                            pixels + qsizetype(row) * bytesPerRow, size_t(rowBytes));
            this->angle = angle;
            currentFrame.unmap();
        }
    }
    // Emitted without the lock, so that a receiver may call back into the surface.
    if (resized)
        emit dimensionsChanged(width, height);
    emit presentFrame();
}

void NPLVideoSurface::presentI420Frame(const quint8 *y, const quint8 *u, const quint8 *v, quint32 yStride,
                                       quint32 uStride, quint32 vStride, int width, int height, int contentWidth,
                                       int contentHeight)
{
    if (width <= 0 || height <= 0)
        return;
    bool resized;
    {
        QMutexLocker lock(&mutex);
        resized = ensureFrameLocked(width, height);
        const auto [left, spanWidth] = contentSpan(currentFrame.width(), contentWidth);
        const auto [top, spanHeight] = contentSpan(currentFrame.height(), contentHeight);
        // The conversion reads spanWidth x spanHeight pixels of the planes.
        const bool planesFit = y && u && v && spanWidth <= width && spanHeight <= height
            && I420Layout(spanWidth, spanHeight).fitsStrides(yStride, uStride, vStride);
        if (planesFit && currentFrame.map(QAbstractVideoBuffer::WriteOnly)) {
            const int stride = currentFrame.bytesPerLine();
            // Points at the content's top left pixel: 480x360 content in a 640x480 frame starts 60
            // rows down and 320 bytes in.
            quint8 *target = currentFrame.bits() + qsizetype(top) * stride + qsizetype(left) * 4;
            libyuv::I420ToARGB(y, int(yStride), u, int(uStride), v, int(vStride), target, stride, spanWidth,
                               spanHeight);
            currentFrame.unmap();
        }
    }
    if (resized)
        emit dimensionsChanged(width, height);
    emit presentFrame();
}

void NPLVideoSurface::reveal()
{
    QMutexLocker lock(&mutex);
    // Nothing sets the flag back, so one call is enough for the surface's lifetime.
    hidden = false;
}

void NPLVideoSurface::setMirrored(bool value)
{
    QMutexLocker lock(&mutex);
    mirrored = value;
}

void NPLVideoSurface::clear()
{
    if (!VideoPreferences::softwareRendering())
        return;
    {
        QMutexLocker lock(&mutex);
        const int width = qMax(currentFrame.width(), minimumClearedSize);
        const int height = qMax(currentFrame.height(), minimumClearedSize);
        currentFrame = blackFrame(width, height);
        lastWidth = width;
        lastHeight = height;
        lastBytesPerLine = width * 4;
    }
    emit presentFrame();
}

void NPLVideoSurface::slotPresentFrame()
{
    QVideoFrame frame;
    {
        QMutexLocker lock(&mutex);
        // Copying a QVideoFrame shares its buffer, so this is cheap, and the lock is free again
        // before present runs.
        frame = currentFrame;
    }
    present(frame);
}

bool NPLVideoSurface::present(const QVideoFrame &frame)
{
    // The frame passed in is only checked for its format; paintFrame draws currentFrame. A wrong
    // format stops the surface, which also drops the current frame.
    if (!supportedPixelFormats(QAbstractVideoBuffer::NoHandle).contains(frame.pixelFormat())) {
        setError(IncorrectFormatError);
        stop();
        return false;
    }
    if (!item) {
        qCDebug(lcCallWindow) << "[VV NVS] NPLVideoSurface::present item has been destroyed";
        return false;
    }
    item->update();
    return true;
}

void NPLVideoSurface::paintFrame(QPainter *painter)
{
    if (!item)
        return;
    QMutexLocker lock(&mutex);
    if (hidden)
        return;
    // The first paint, or the first after a stop, starts the surface with the size of the current
    // frame. This happens with the mutex held, so receivers of nativeResolutionChanged must not
    // call a method that locks it.
    if (!isActive()) {
        const QVideoSurfaceFormat format(currentFrame.size(), QVideoFrame::Format_RGB32,
                                         QAbstractVideoBuffer::QPixmapHandle);
        if (!start(format) && error() != NoError)
            qCDebug(lcCallWindow) << "[VV NVS] paint error:" << error();
    }
    if (isActive() && currentFrame.map(QAbstractVideoBuffer::ReadOnly)) {
        drawFrameLocked(painter);
        currentFrame.unmap();
    }
}

void NPLVideoSurface::drawFrameLocked(QPainter *painter)
{
    const QTransform saved = painter->transform();
    const qreal itemWidth = item->width();
    const qreal itemHeight = item->height();
    if (surfaceFormat().scanLineDirection() == QVideoSurfaceFormat::BottomToTop) {
        // Together the two steps map y to itemHeight - y, turning the picture over within the
        // item; the mirroring below does the same with x.
        painter->scale(1, -1);
        painter->translate(0, -itemHeight);
    }
    if (mirrored) {
        painter->scale(-1, 1);
        painter->translate(-itemWidth, 0);
    }
    if (angle != 0) {
        // Moves the origin to the item's centre, so that the picture turns in place.
        painter->translate(itemWidth / 2, itemHeight / 2);
        painter->rotate(angle);
        painter->translate(-itemWidth / 2, -itemHeight / 2);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // The image uses the mapped bytes without copying them, so it must be drawn before paintFrame
    // unmaps the frame.
    const QImage image(currentFrame.bits(), currentFrame.width(), currentFrame.height(), currentFrame.bytesPerLine(),
                       imageFormat);
    const QRect target = targetRectLocked();
    if (image.isNull()) {
        painter->setPen(Qt::white);
        painter->setFont(QFont(QStringLiteral("arial"), 18));
        painter->drawText(target, Qt::AlignCenter,
                          QCoreApplication::translate("NPLVideoSurface", "Invalid Video Frame"));
    } else {
        painter->drawImage(target, image);
    }
    painter->setClipping(false);
    painter->setTransform(saved);
}

QRect NPLVideoSurface::targetRectLocked() const
{
    const QSize itemSize(int(item->width()), int(item->height()));
    // A 640x480 frame in an 800x400 item becomes 533x400 and starts at x = 133, leaving bars on
    // both sides.
    const QSize fitted = currentFrame.size().scaled(itemSize, Qt::KeepAspectRatio);
    return QRect(QPoint((itemSize.width() - fitted.width()) / 2, (itemSize.height() - fitted.height()) / 2), fitted);
}
