#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <shared_mutex>

struct StoredVideoFrame;

// The newest decoded frame of each user of a call. Media threads store
// frames; the GUI thread reads them (through VideoFrameReader) when a tile
// repaints. Lock order: the frames lock before the angles lock. The locks
// are standard shared mutexes, which ThreadSanitizer sees through.
class VideoModel : public QObject
{
    Q_OBJECT
public:
    // I420Frame: Y, U and V planes (the local self-view). RGB32Frame:
    // 32-bit pixels in the first plane, width in bytes (remote streams).
    enum FrameType { I420Frame = 0, RGB32Frame = 1 };
    Q_ENUM(FrameType)

    explicit VideoModel(QObject *parent = nullptr);
    ~VideoModel() override;

    // A copy of the user's record, or the empty record (RGB32Frame, sizes 0).
    StoredVideoFrame frameForUser(const QString &userName) const;

public slots:
    // Any thread. Copies the planes under the frames write lock, reusing the
    // user's buffers while they are large enough. A frame whose sizes do not
    // fit its type, or that lacks a plane it needs, is not stored.
    void storeFrame(const QString &userName, const quint8 *y, const quint8 *u, const quint8 *v, quint32 yStride,
                    quint32 uStride, quint32 vStride, int width, int height, VideoModel::FrameType type);
    void storeAngle(const QString &userName, int angle);
    // Frees the user's buffers; with `remove` also forgets the user and angle.
    void clearFrame(const QString &userName, bool remove);
    void clearAll();

private:
    friend class VideoFrameReader;

    int angleFor(const QString &userName) const;

    mutable std::shared_mutex framesLock;
    QHash<QString, std::shared_ptr<StoredVideoFrame>> frames;
    mutable std::shared_mutex anglesLock;
    QHash<QString, int> angles;
};

// One owned plane of a stored frame. Copies are deep.
struct StoredVideoPlane
{
    StoredVideoPlane() = default;
    StoredVideoPlane(const StoredVideoPlane &other);
    StoredVideoPlane &operator=(const StoredVideoPlane &other);

    const quint8 *data() const { return buffer.get(); }
    // Grows the buffer to exactly `bytes` when it is smaller; keeps it otherwise.
    void ensureCapacity(qint32 bytes);
    void free();

    std::unique_ptr<quint8[]> buffer;
    qint32 capacity = 0;
    qint32 stride = 0;
};

// The newest frame of one user, owned by the store.
struct StoredVideoFrame
{
    StoredVideoPlane y, u, v;
    qint32 width = 0;
    qint32 height = 0;
    qint32 angle = 0;
    VideoModel::FrameType type = VideoModel::RGB32Frame;
};
