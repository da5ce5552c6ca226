#pragma once

#include <QMutex>
#include <QtGlobal>

#include <memory>

// The three planes a YUV video item shows, shared between the item (GUI
// thread, writes) and its material on the render thread (uploads), so that
// neither outlives what the other still reads. Every access takes the
// mutex; the functions ending in Locked expect it held.
class YuvPlanes
{
public:
    // One plane as the upload reads it: `rows` rows of `width` bytes,
    // `stride` bytes apart.
    struct Plane
    {
        const quint8 *data = nullptr;
        int stride = 0;
        int width = 0;
        int rows = 0;
    };
    struct Upload
    {
        Plane y, u, v;
        bool valid = false;
    };

    static constexpr int placeholderSize = 184;

    YuvPlanes();

    QMutex &mutex() { return lock; }

    // A near-black picture of the current texture size.
    void fillPlaceholderLocked();
    // Copies the planes of a `width` x `height` picture; a null plane is
    // stored as zero bytes. The strides must hold a row of their plane.
    void copyFrameLocked(const quint8 *y, const quint8 *u, const quint8 *v, int yStride, int uStride, int vStride,
                         int width, int height);
    // What to upload; not valid until all three buffers exist.
    Upload uploadLocked() const;
    int textureWidthLocked() const { return textureWidth; }
    int textureHeightLocked() const { return textureHeight; }
    qint64 capacityLocked(int plane) const;

private:
    struct Buffer
    {
        std::unique_ptr<quint8[]> data;
        qint64 capacity = 0;
        int stride = 0;
    };

    void ensureBuffersLocked(int yStride, int uStride, int vStride, int height);
    static void ensureBuffer(Buffer &buffer, qint64 bytes, int stride);

    QMutex lock;
    int textureWidth = placeholderSize;
    int textureHeight = placeholderSize;
    Buffer buffers[3];
};
