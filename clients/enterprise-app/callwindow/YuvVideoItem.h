#pragma once

#include <QQuickItem>

#include <memory>

class YuvPlanes;

// A scene-graph item that shows I420 video on the GPU: it keeps a copy of
// the newest frame's planes, and its material uploads them as three
// single-channel textures that YUVShader converts to RGB. Frames are set and
// cleared on the GUI thread; the render thread uploads.
class YuvVideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(float aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(int frameCount READ frameCount WRITE setFrameCount NOTIFY frameCountChanged)
public:
    explicit YuvVideoItem(QQuickItem *parent = nullptr);
    ~YuvVideoItem() override;

    bool hasVideo() const { return videoShown; }
    float aspectRatio() const { return ratio; }
    int frameCount() const { return frames; }
    void setFrameCount(int count);
    void setVideoWindowId(const QString &identifier) { videoWindowId = identifier; }
    // The planes its material uploads on the render thread.
    const std::shared_ptr<YuvPlanes> &planeStore() const { return planes; }

    // A frame with a width or height of 0 or less, or with a stride too
    // small for its plane, is ignored. A null plane shows as zero bytes.
    void setFrame(const quint8 *y, const quint8 *u, const quint8 *v, int yStride, int uStride, int vStride,
                  int width, int height);
    // Back to the near-black placeholder of the last frame's size.
    void clear();


signals:
    void hasVideoChanged();
    void aspectRatioChanged();
    void frameCountChanged();
    void dimensionsChanged(int width, int height);

public slots:
    void calculateAspectRatio();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    void setHasVideo(bool value);
    void scheduleRepaint();

    bool videoShown = false;
    int frames = 0;
    float ratio = 1.0f;
    int frameWidth = 1;
    int frameHeight = 1;
    QString videoWindowId;
    std::shared_ptr<YuvPlanes> planes;
};
