#pragma once

#include <QAbstractVideoSurface>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QVideoFrame>

class QPainter;
class QQuickItem;

// Converts call video to 32-bit RGB and paints it into its item with
// QPainter: the software rendering path of a video window. Presenting,
// clearing and painting are serialised by one mutex; all run on the GUI
// thread.
class NPLVideoSurface : public QAbstractVideoSurface
{
    Q_OBJECT
public:
    explicit NPLVideoSurface(QQuickItem *item);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType handleType = QAbstractVideoBuffer::NoHandle) const override;
    bool start(const QVideoSurfaceFormat &format) override;
    void stop() override;

    // `width` in pixels; rows are `bytesPerRow` apart.
    void presentRgb32Frame(const quint8 *pixels, int bytesPerRow, int width, int height, int angle);
    // Converts the I420 planes into the centred content area (the whole
    // frame when the content size is 0 or larger than the frame).
    void presentI420Frame(const quint8 *y, const quint8 *u, const quint8 *v, quint32 yStride, quint32 uStride,
                          quint32 vStride, int width, int height, int contentWidth, int contentHeight);
    void reveal();
    void setMirrored(bool mirrored);
    void paintFrame(QPainter *painter);

signals:
    void presentFrame();
    void dimensionsChanged(int width, int height);

public slots:
    bool present(const QVideoFrame &frame) override;
    void slotPresentFrame();
    void clear();

private:
    // Both expect the mutex held; true when the frame was replaced.
    bool ensureFrameLocked(int width, int height);
    void drawFrameLocked(QPainter *painter);
    QRect targetRectLocked() const;

    QMutex mutex;
    QPointer<QQuickItem> item;
    QImage::Format imageFormat = QImage::Format_Invalid;
    QVideoFrame currentFrame;
    bool needsNewBuffer = true;
    int angle = 0;
    bool mirrored = false;
    int lastWidth = 0;
    int lastHeight = 0;
    int lastBytesPerLine = 0;
    bool hidden = true;
};
