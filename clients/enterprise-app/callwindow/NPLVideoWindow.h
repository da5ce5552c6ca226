#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

#include <vector>

class NPLVideoSurface;
struct StoredVideoFrame;
class VideoModel;
class YuvVideoItem;

// The video of one call tile. On each new frame of its user the tile calls
// grabAndShowFrame, which takes the newest stored frame and shows it through
// the attached YuvVideoItem (GPU rendering) or its own NPLVideoSurface
// (software rendering, painted here).
class NPLVideoWindow : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool mirrored READ isMirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(float aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(VideoModel *videoModel READ videoModel WRITE setVideoModel NOTIFY videoModelChanged)
public:
    enum CongestionStatus { NoCongestion = 0, OtherDeviceCongestion = 1, ThisDeviceCongestion = 2 };
    Q_ENUM(CongestionStatus)

    explicit NPLVideoWindow(QQuickItem *parent = nullptr);
    ~NPLVideoWindow() override;

    bool isMirrored() const { return mirrored; }
    void setMirrored(bool value);
    float aspectRatio() const { return ratio; }
    VideoModel *videoModel() const;
    void setVideoModel(VideoModel *model);
    // The software surface, or nullptr with GPU rendering or no preferences.
    NPLVideoSurface *surface() const { return videoSurface; }

    Q_INVOKABLE void registerVideoWindow() {}
    Q_INVOKABLE void removeVideoWindow();
    Q_INVOKABLE void setVideoWindow(QQuickItem *vw);
    Q_INVOKABLE void setVideoWindowId(const QString &identifier);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void grabAndShowFrame(const QString &viewUserId);

    void paint(QPainter *painter) override;

signals:
    void mirroredChanged(bool mirrored);
    void streamIdChanged();
    void removeCallItem();
    void aspectRatioChanged();
    void videoModelChanged();

public slots:
    void updateImplicitSize();
    void calculateAspectRatio(int width, int height);

private:
    void showOnItem(const StoredVideoFrame &frame);
    void showOnSurface(const StoredVideoFrame &frame);

    NPLVideoSurface *videoSurface = nullptr;
    bool mirrored = false;
    QPointer<YuvVideoItem> yuvItem;
    float ratio = 1.0f;
    QPointer<VideoModel> model;
    // RGB32 frames converted to I420 for the YUV item, reused per size.
    std::vector<quint8> converted;
};
